#include "disk/stable_buffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "disk/deadline_sector_device.h"

namespace vorthal {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// Direct I/O asks for buffers aligned to the logical block size, at most a memory page.
constexpr std::size_t kDirectIoAlignment = 4096;

} // namespace

StableBuffer::StableBuffer(std::size_t bytes) : size_(bytes), bytes_(Allocate()) {}

std::uint8_t* StableBuffer::Allocate() const {
    const std::size_t alignment = size_ >= kHugePageBytes ? kHugePageBytes : kDirectIoAlignment;
    const std::size_t rounded = (size_ + alignment - 1) / alignment * alignment;
    auto* bytes = static_cast<std::uint8_t*>(std::aligned_alloc(alignment, rounded));
    if (bytes == nullptr)
        throw std::bad_alloc();
    // Only advice: without huge pages the buffer works the same, a little slower.
    if (alignment == kHugePageBytes)
        madvise(bytes, rounded, MADV_HUGEPAGE);
    stable_read_targets::Register(bytes, size_);
    return bytes;
}

StableBuffer::~StableBuffer() {
    if (stable_read_targets::IsAbandoned(bytes_))
        return;
    stable_read_targets::Unregister(bytes_);
    std::free(bytes_);
}

std::span<std::uint8_t> StableBuffer::Bytes() {
    if (stable_read_targets::IsAbandoned(bytes_))
        bytes_ = Allocate();
    return {bytes_, size_};
}

} // namespace vorthal
