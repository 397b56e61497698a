// A data source that never keeps a run waiting forever: every read is carried out on a reader
// thread of the device and waited for with a deadline. A device that lets the deadline pass has
// stopped answering (a dying disk, a lost USB bridge, a network block device without its
// server): the read throws SourceNotAnswering, and so does every later read of that device at
// once, because each would wait as long again.
//
// What the device can deliver at once (see SectorDevice::ReadAvailableAt: bytes already in
// memory) is read on the caller's thread, with no deadline to keep and no hand-off; only the
// rest goes to the reader thread.
//
// A read that the deadline abandons may still deliver its bytes when the device answers at
// last. So reads go through the device's own buffer, and only destinations registered as
// stable read targets (memory that lives as long as the program, such as the scan's transfer
// buffers) are read into directly; such a target is marked abandoned and must not be used again.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "disk/sector_device.h"

namespace vorthal {

inline constexpr std::chrono::seconds kDefaultReadDeadline{120};

class SourceNotAnswering : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The stable read targets of the process.
namespace stable_read_targets {
void Register(const std::uint8_t* begin, std::size_t size);
// Forgets the target; after an abandoned read it stays listed (and abandoned) for good.
void Unregister(const std::uint8_t* begin);
// Whether [begin, begin + size) lies inside one registered target.
bool Contains(const std::uint8_t* begin, std::size_t size);
// Whether a read into the target at `begin` was abandoned; its memory must then not be reused.
bool IsAbandoned(const std::uint8_t* begin);
} // namespace stable_read_targets

class DeadlineSectorDevice final : public SectorDevice {
  public:
    DeadlineSectorDevice(std::unique_ptr<SectorDevice> inner, std::chrono::milliseconds deadline,
                         std::string name);
    ~DeadlineSectorDevice() override;
    DeadlineSectorDevice(const DeadlineSectorDevice&) = delete;
    DeadlineSectorDevice& operator=(const DeadlineSectorDevice&) = delete;

    // As the inner device's ReadAt; throws SourceNotAnswering when the deadline passes, or
    // passed on an earlier read.
    std::int64_t ReadAt(std::int64_t byteOffset, MutableBytes destination) override;
    std::int64_t SizeBytes() const override { return sizeBytes_; }
    std::uint32_t ReportedSectorSize() const override { return reportedSectorSize_; }

  private:
    struct Reader;

    std::int64_t ReadInPieces(std::int64_t byteOffset, MutableBytes destination);
    std::int64_t ReadOnce(std::int64_t byteOffset, std::uint8_t* target, std::size_t size);

    std::shared_ptr<Reader> reader_;
    std::chrono::milliseconds deadline_;
    std::string name_;
    std::int64_t sizeBytes_;
    std::uint32_t reportedSectorSize_;
    // One request at a time: the reader thread serves one.
    std::mutex requestMutex_;
    bool stalled_ = false; // a read got no reply in time; guarded by requestMutex_
};

} // namespace vorthal
