// A read buffer that sources may read straight into, even through a deadline: it is registered
// as a stable read target (see deadline_sector_device.h). When a read into it was abandoned
// because the source stopped answering, the device may still write into it, so that memory is
// never used or freed again: Bytes() then hands out a new buffer, and the abandoned one is left
// to the end of the program. The buffer is aligned for direct I/O and, from 2 MiB on, for huge
// pages, and never cleared: every read fills what it uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorthal {

class StableBuffer {
  public:
    explicit StableBuffer(std::size_t bytes);
    ~StableBuffer();
    StableBuffer(const StableBuffer&) = delete;
    StableBuffer& operator=(const StableBuffer&) = delete;

    std::span<std::uint8_t> Bytes();
    std::size_t Size() const { return size_; }

  private:
    std::uint8_t* Allocate() const;

    std::size_t size_;
    std::uint8_t* bytes_;
};

} // namespace vorthal
