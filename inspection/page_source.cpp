/*
 * Reads pages from memory or from a read-only file descriptor. Both sources check the requested
 * range the same way before they copy or read. ReadRestoredPage adds a bounds check and undoes the
 * torn-page marks of the one page it reads.
 */
#include "inspection/page_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/whole_io.h"
#include "page/page_verification.h"

namespace vorthal {
namespace {

constexpr auto kPageBytes = static_cast<std::int64_t>(kPageSize);

bool RangeIsValid(std::int64_t first, std::int64_t count, std::int64_t pageCount, std::size_t outSize) {
    // Written as first <= pageCount - count so that no sum can overflow; e.g. with 10 pages, first
    // 8 and count 3 fail because 8 > 7. The buffer must hold exactly count pages.
    return first >= 0 && count >= 0 && count <= pageCount && first <= pageCount - count &&
           static_cast<std::uint64_t>(count) * kPageSize == outSize;
}

} // namespace

bool ReadRestoredPage(PageSource& source, std::int64_t page, MutablePageBytes out) {
    if (page < 0 || page >= source.PageCount() || !source.ReadPage(page, out))
        return false;
    RestoreTornBits(out);
    return true;
}

std::int64_t MemoryPageSource::PageCount() const {
    // Integer division drops a partial page: 20000 bytes give 2 pages.
    return static_cast<std::int64_t>(bytes_.size() / kPageSize);
}

bool MemoryPageSource::ReadPages(std::int64_t first, std::int64_t count, std::span<std::uint8_t> out) {
    if (!RangeIsValid(first, count, PageCount(), out.size()))
        return false;
    std::memcpy(out.data(), bytes_.data() + first * kPageBytes, out.size());
    return true;
}

FilePageSource::FilePageSource(const std::string& path) {
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    struct stat status {};
    const bool statted = ::fstat(descriptor_, &status) == 0;
    // The reason is taken before close, which could change errno.
    const std::string reason = !statted ? std::strerror(errno) : "not a regular file";
    if (!statted || !S_ISREG(status.st_mode)) {
        ::close(descriptor_);
        throw std::runtime_error("cannot inspect " + path + ": " + reason);
    }
    // A partial page at the end of the file is not counted.
    pageCount_ = status.st_size / kPageBytes;
}

FilePageSource::~FilePageSource() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool FilePageSource::ReadPages(std::int64_t first, std::int64_t count, std::span<std::uint8_t> out) {
    if (!RangeIsValid(first, count, pageCount_, out.size()))
        return false;
    return ReadWholeAt(descriptor_, out, first * kPageBytes);
}

} // namespace vorthal
