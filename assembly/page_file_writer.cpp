#include "assembly/page_file_writer.h"

#include <algorithm>

#include "disk/output_guard.h"

namespace vorthal {

bool PageFileWriter::Create(const std::string& path, const ReadOrigin& origin) {
    refusal_.clear();
    bufferedPages_ = 0;
    pagesAppended_ = 0;
    if (std::optional<std::string> refusal = OutputRefusal(origin.paths, path)) {
        refusal_ = std::move(*refusal);
        file_.Discard();
        return false;
    }
    if (!file_.Open(path))
        return false;
    buffer_.assign(kBufferPages * kPageSize, 0);
    return true;
}

bool PageFileWriter::Flush() {
    if (Failed()) return false;
    if (!file_.Write(std::span(buffer_.data(), bufferedPages_ * kPageSize)))
        return false;
    bufferedPages_ = 0;
    return true;
}

std::span<std::uint8_t> PageFileWriter::ReservePages(std::size_t maxPages) {
    if (!file_.IsOpen())
        return {};
    if (bufferedPages_ == kBufferPages && !Flush()) return {};
    const std::size_t pages = std::min(maxPages, kBufferPages - bufferedPages_);
    return {buffer_.data() + bufferedPages_ * kPageSize, pages * kPageSize};
}

bool PageFileWriter::CommitPages(std::size_t count) {
    if (!file_.IsOpen())
        return false;
    bufferedPages_ += count;
    pagesAppended_ += static_cast<std::int64_t>(count);
    return true;
}

bool PageFileWriter::AppendPage(std::span<const std::uint8_t, kPageSize> page) {
    const std::span<std::uint8_t> room = ReservePages(1);
    if (room.empty()) return false;
    std::copy(page.begin(), page.end(), room.begin());
    return CommitPages(1);
}

bool PageFileWriter::AppendZeroPages(std::int64_t count) {
    while (count > 0) {
        const std::span<std::uint8_t> room = ReservePages(static_cast<std::size_t>(std::min<std::int64_t>(count, kBufferPages)));
        if (room.empty()) return false;
        std::fill(room.begin(), room.end(), std::uint8_t{0});
        const std::size_t pages = room.size() / kPageSize;
        CommitPages(pages);
        count -= static_cast<std::int64_t>(pages);
    }
    return !Failed();
}

bool PageFileWriter::ReplaceLastPage(std::span<const std::uint8_t, kPageSize> page) {
    if (!file_.IsOpen())
        return false;
    // The buffer is written out only when room for a new page is needed, so the page appended
    // last is always still in it.
    if (bufferedPages_ == 0) return true;
    std::copy(page.begin(), page.end(), buffer_.begin() + static_cast<std::ptrdiff_t>((bufferedPages_ - 1) * kPageSize));
    return true;
}

bool PageFileWriter::ReplacePage(std::int64_t pageNumber, std::span<const std::uint8_t, kPageSize> page) {
    if (!file_.IsOpen() || Failed() || pageNumber < 0 || pageNumber >= pagesAppended_)
        return false;
    const std::int64_t firstBuffered = pagesAppended_ - static_cast<std::int64_t>(bufferedPages_);
    if (pageNumber >= firstBuffered) {
        const auto at =
            static_cast<std::ptrdiff_t>(pageNumber - firstBuffered) * static_cast<std::ptrdiff_t>(kPageSize);
        std::copy(page.begin(), page.end(), buffer_.begin() + at);
        return true;
    }
    return file_.WriteAt(static_cast<std::uint64_t>(pageNumber) * kPageSize, page);
}

bool PageFileWriter::Finish() {
    return Flush() && file_.Commit();
}

} // namespace vorthal
