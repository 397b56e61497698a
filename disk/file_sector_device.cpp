#include "disk/file_sector_device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <new>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vorthal {
namespace {

// Requests that are not aligned are read through the device's own buffer in pieces of this size.
constexpr std::size_t kBounceBytes = std::size_t{1} << 20;

struct DeviceFacts {
    std::int64_t sizeBytes = -1;
    std::uint32_t sectorSize = 0;
    bool blockDevice = false;
};

DeviceFacts QueryFacts(int descriptor) {
    DeviceFacts facts;
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return facts;
    if (S_ISREG(status.st_mode)) {
        facts.sizeBytes = status.st_size;
        return facts;
    }
    if (S_ISBLK(status.st_mode)) {
        facts.blockDevice = true;
        std::uint64_t bytes = 0;
        if (ioctl(descriptor, BLKGETSIZE64, &bytes) == 0)
            facts.sizeBytes = static_cast<std::int64_t>(bytes);
        int logicalSectorSize = 0;
        if (ioctl(descriptor, BLKSSZGET, &logicalSectorSize) == 0 && logicalSectorSize > 0) {
            facts.sectorSize = static_cast<std::uint32_t>(logicalSectorSize);
        }
    }
    return facts;
}

bool IsAligned(std::uint64_t value, std::size_t alignment) {
    return value % alignment == 0;
}

} // namespace

std::unique_ptr<FileSectorDevice> FileSectorDevice::Open(const std::string& path, std::string* errorText,
                                                         CacheUse cacheUse) {
    // Reading leaves the source's access time as it was where the system allows it (root or the
    // file's owner): a read from the page cache then never waits for the file system to record it.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (descriptor < 0 && errno == EPERM)
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errorText != nullptr)
            *errorText = std::strerror(errno);
        return nullptr;
    }
    const DeviceFacts facts = QueryFacts(descriptor);
    std::unique_ptr<FileSectorDevice> device(
        new FileSectorDevice(descriptor, facts.sizeBytes, facts.sectorSize));
    if (facts.blockDevice || cacheUse == CacheUse::kDirect)
        device->TryDirect();
    if (facts.blockDevice && !device->direct_)
        posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return device;
}

FileSectorDevice::FileSectorDevice(int descriptor, std::int64_t sizeBytes, std::uint32_t reportedSectorSize)
    : descriptor_(descriptor), sizeBytes_(sizeBytes), reportedSectorSize_(reportedSectorSize),
      alignment_(std::max<std::size_t>(kDirectAlignment, reportedSectorSize)) {}

FileSectorDevice::~FileSectorDevice() {
    ::close(descriptor_);
}

// File systems without direct I/O (tmpfs, some network ones) refuse the flag with EINVAL; the
// device then stays on the page cache.
void FileSectorDevice::TryDirect() {
    const int flags = fcntl(descriptor_, F_GETFL);
    if (flags < 0 || fcntl(descriptor_, F_SETFL, flags | O_DIRECT) != 0)
        return;
    bounce_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(alignment_, kBounceBytes)));
    if (bounce_ == nullptr)
        throw std::bad_alloc();
    direct_ = true;
}

void FileSectorDevice::StopDirect() {
    const int flags = fcntl(descriptor_, F_GETFL);
    if (flags >= 0)
        fcntl(descriptor_, F_SETFL, flags & ~O_DIRECT);
    direct_ = false;
    bounce_.reset();
    posix_fadvise(descriptor_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::int64_t FileSectorDevice::ReadAt(std::int64_t byteOffset, MutableBytes destination) {
    if (direct_) {
        const std::int64_t got = ReadDirect(byteOffset, destination);
        if (got >= 0)
            return got;
        // The kernel refused a direct request after all (an alignment this device asks for beyond
        // ours): the same request, and every later one, goes through the page cache.
        StopDirect();
    }
    return std::max<std::int64_t>(ReadAll(byteOffset, destination), 0);
}

// RWF_NOWAIT: the kernel delivers what the page cache holds and returns rather than wait for
// the device. A direct read always goes to the device, so it is never made here.
std::int64_t FileSectorDevice::ReadAvailableAt(std::int64_t byteOffset, MutableBytes destination) {
    if (direct_ || !readsWithoutWaiting_ || destination.empty())
        return 0;
    iovec whole{destination.data(), destination.size()};
    const ssize_t got = ::preadv2(descriptor_, &whole, 1, static_cast<off_t>(byteOffset), RWF_NOWAIT);
    if (got >= 0)
        return got;
    // A kernel or file system that cannot read without waiting will not later either; any other
    // failure (not in memory, an error of the device) is left to the read that may wait.
    if (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)
        readsWithoutWaiting_ = false;
    return 0;
}

// Reads until the destination is full, the end of the device or an error. -1 when a request was
// refused as invalid (EINVAL), which only direct requests are.
std::int64_t FileSectorDevice::ReadAll(std::int64_t byteOffset, MutableBytes destination) const {
    std::size_t delivered = 0;
    while (delivered < destination.size()) {
        const ssize_t got =
            ::pread(descriptor_, destination.data() + delivered, destination.size() - delivered,
                    static_cast<off_t>(byteOffset) + static_cast<off_t>(delivered));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EINVAL)
            return -1;
        if (got <= 0)
            break;
        delivered += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(delivered);
}

// A request that runs past the end goes through the device's buffer as well: a file system may
// fill the whole last block of a direct read, beyond the bytes it reports as read.
std::int64_t FileSectorDevice::ReadDirect(std::int64_t byteOffset, MutableBytes destination) {
    const bool withinDevice = sizeBytes_ >= 0 && byteOffset <= sizeBytes_ &&
                              static_cast<std::uint64_t>(sizeBytes_ - byteOffset) >= destination.size();
    if (withinDevice && IsAligned(static_cast<std::uint64_t>(byteOffset), alignment_) &&
        IsAligned(destination.size(), alignment_) &&
        IsAligned(reinterpret_cast<std::uintptr_t>(destination.data()), alignment_))
        return ReadAll(byteOffset, destination);
    return ReadThroughBounce(byteOffset, destination);
}

// Each piece reads the aligned stretch around its part of the request; at the end of a device
// whose size is no multiple of the alignment the kernel delivers the stretch up to the end.
std::int64_t FileSectorDevice::ReadThroughBounce(std::int64_t byteOffset, MutableBytes destination) {
    std::size_t delivered = 0;
    while (delivered < destination.size()) {
        const std::int64_t at = byteOffset + static_cast<std::int64_t>(delivered);
        const std::int64_t alignedAt =
            at / static_cast<std::int64_t>(alignment_) * static_cast<std::int64_t>(alignment_);
        const auto skip = static_cast<std::size_t>(at - alignedAt);
        const std::size_t wanted = std::min(kBounceBytes - skip, destination.size() - delivered);
        const std::size_t stretch = (skip + wanted + alignment_ - 1) / alignment_ * alignment_;
        const std::int64_t got = ReadAll(alignedAt, MutableBytes(bounce_.get(), stretch));
        if (got < 0)
            return -1;
        const auto usable = static_cast<std::size_t>(got) > skip ? static_cast<std::size_t>(got) - skip : 0;
        const std::size_t kept = std::min(usable, wanted);
        std::memcpy(destination.data() + delivered, bounce_.get() + skip, kept);
        delivered += kept;
        if (kept < wanted)
            break;
    }
    return static_cast<std::int64_t>(delivered);
}

} // namespace vorthal
