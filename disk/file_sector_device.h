// SectorDevice over a file descriptor opened read-only: image files and block devices.
//
// Block devices are read with direct I/O: a recovery reads a disk once from end to end, so the
// page cache gains nothing from it and would push out everything else the host keeps there.
// Direct requests need aligned offsets, lengths and memory; a request that is not aligned (a
// single sector, a page, a buffer of the caller's) goes through an aligned buffer of the device.
// Where the kernel refuses direct I/O the device reads through the page cache instead, with the
// kernel told that the reads are sequential. Image files keep the page cache.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "disk/sector_device.h"

namespace vorthal {

// What the page cache is asked to do with a device's reads.
enum class CacheUse {
    kByKind, // direct I/O for block devices, the page cache for files
    kDirect, // direct I/O whatever the kind, where the kernel allows it
};

class FileSectorDevice final : public SectorDevice {
  public:
    // Offsets, lengths and memory of direct requests are multiples of this (of the device's
    // logical sector size where that is larger).
    static constexpr std::size_t kDirectAlignment = 4096;

    // Nothing when the path cannot be opened for reading; errorText then says why.
    static std::unique_ptr<FileSectorDevice> Open(const std::string& path, std::string* errorText = nullptr,
                                                  CacheUse cacheUse = CacheUse::kByKind);

    ~FileSectorDevice() override;
    FileSectorDevice(const FileSectorDevice&) = delete;
    FileSectorDevice& operator=(const FileSectorDevice&) = delete;

    std::int64_t ReadAt(std::int64_t byteOffset, MutableBytes destination) override;
    // What the page cache holds; nothing when reads are direct or the file system cannot read
    // without waiting (network file systems refuse it).
    std::int64_t ReadAvailableAt(std::int64_t byteOffset, MutableBytes destination) override;
    std::int64_t SizeBytes() const override { return sizeBytes_; }
    std::uint32_t ReportedSectorSize() const override { return reportedSectorSize_; }

    // Whether reads bypass the page cache; false from the first request the kernel refused.
    bool ReadsDirect() const { return direct_; }

  private:
    struct FreeBytes {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };

    FileSectorDevice(int descriptor, std::int64_t sizeBytes, std::uint32_t reportedSectorSize);
    void TryDirect();
    void StopDirect();
    std::int64_t ReadAll(std::int64_t byteOffset, MutableBytes destination) const;
    std::int64_t ReadDirect(std::int64_t byteOffset, MutableBytes destination);
    std::int64_t ReadThroughBounce(std::int64_t byteOffset, MutableBytes destination);

    int descriptor_;
    std::int64_t sizeBytes_;
    std::uint32_t reportedSectorSize_;
    bool direct_ = false;
    bool readsWithoutWaiting_ = true; // false once the kernel refused a read without waiting
    std::size_t alignment_ = kDirectAlignment;
    std::unique_ptr<std::uint8_t, FreeBytes> bounce_;
};

} // namespace vorthal
