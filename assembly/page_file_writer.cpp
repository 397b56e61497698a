/*
 * Double-buffers pages on their way to the file. The caller fills buffer_ through ReservePages and
 * CommitPages or the Append calls. Flush swaps it with writeBuffer_ and hands the full one to the
 * writing thread, which places it with file_.PlaceAt while the next one is filled. Each Flush
 * first waits, through Failed(), for the write before it, so a buffer still being written is not
 * refilled, and a failure from that write stops further flushing. Create must come first, and
 * Finish writes the rest and commits the file.
 */
#include "assembly/page_file_writer.h"

#include <algorithm>
#include <system_error>

#include "disk/deadline_sector_device.h"
#include "disk/output_guard.h"

namespace vorthal {

PageFileWriter::~PageFileWriter() {
    // Lets any handed buffer be written first, so the thread sees ending_ with nothing handed and
    // returns.
    WaitForWrite();
    if (!writing_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    handedOver_.notify_one();
    writing_.join();
}

void PageFileWriter::WriteHandedBuffers() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A buffer handed at the same time as the end is still written; the loop returns only when
        // nothing is handed.
        handedOver_.wait(lock, [this] { return handed_ || ending_; });
        if (!handed_)
            return;
        // Unlocked during the write so the caller can keep filling; handedPages_ lies in
        // writeBuffer_, which the caller reuses only after the next Flush has waited.
        lock.unlock();
        // A failure is kept by the file and counts from the next wait on.
        file_.PlaceAt(handedOffset_, handedPages_);
        lock.lock();
        handed_ = false;
        written_.notify_all();
    }
}

bool PageFileWriter::Create(const std::string& path, const ReadOrigin& origin) {
    WaitForWrite();
    failure_.clear();
    open_ = false;
    bufferFirstPage_ = 0;
    bufferedPages_ = 0;
    lengthPages_ = 0;
    // A path that would overwrite what origin names is refused before anything is opened, with the
    // reason kept for Error().
    if (std::optional<std::string> refusal = OutputRefusal(origin.paths, path)) {
        failure_ = std::move(*refusal);
        file_.Discard();
        return false;
    }
    if (!file_.Open(path))
        return false;
    // Never cleared: every page is filled before it is committed, and what lies between pages
    // that were not written is a hole of the file.
    if (!buffer_) {
        buffer_ = std::make_unique<StableBuffer>(kBufferPages * kPageSize);
        writeBuffer_ = std::make_unique<StableBuffer>(kBufferPages * kPageSize);
    }
    filling_ = buffer_->Bytes();
    open_ = true;
    return true;
}

void PageFileWriter::WaitForWrite() const {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return !handed_; });
}

bool PageFileWriter::Failed() const {
    WaitForWrite();
    return !failure_.empty() || file_.Failed();
}

const std::string& PageFileWriter::Error() const {
    WaitForWrite();
    return failure_.empty() ? file_.Error() : failure_;
}

bool PageFileWriter::FillingAbandoned() {
    if (!stable_read_targets::IsAbandoned(filling_.data()))
        return false;
    failure_ = "a read into the output's buffer got no reply: the pages it holds cannot be trusted";
    open_ = false;
    return true;
}

bool PageFileWriter::Flush() {
    if (Failed()) {
        open_ = false;
        return false;
    }
    if (FillingAbandoned())
        return false;
    if (bufferedPages_ == 0)
        return true;
    // The earlier write has ended, so writeBuffer_ is free. After the swap, filling_ still points
    // at the full buffer, now writeBuffer_, and is repointed only after its pages are taken.
    buffer_.swap(writeBuffer_);
    const std::span<const std::uint8_t> pages = filling_.first(bufferedPages_ * kPageSize);
    filling_ = buffer_->Bytes();
    const std::uint64_t offset = static_cast<std::uint64_t>(bufferFirstPage_) * kPageSize;
    bufferFirstPage_ += static_cast<std::int64_t>(bufferedPages_);
    bufferedPages_ = 0;
    if (!writing_.joinable()) {
        try {
            writing_ = std::thread(&PageFileWriter::WriteHandedBuffers, this);
        } catch (const std::system_error&) {
            file_.PlaceAt(offset, pages); // no thread to be had: written here
            return true;
        }
    }
    {
        const std::lock_guard lock(mutex_);
        handedOffset_ = offset;
        handedPages_ = pages;
        handed_ = true;
    }
    handedOver_.notify_one();
    return true;
}

bool PageFileWriter::MoveTo(std::int64_t pageNumber) {
    if (!open_)
        return false;
    // Continuing where the next page would go anyway keeps the buffer, so ReplaceLastPage still
    // finds the last page there.
    if (pageNumber == bufferFirstPage_ + static_cast<std::int64_t>(bufferedPages_))
        return true;
    if (!Flush())
        return false;
    bufferFirstPage_ = pageNumber;
    return true;
}

std::span<std::uint8_t> PageFileWriter::ReservePages(std::size_t maxPages) {
    if (!open_ || FillingAbandoned())
        return {};
    // The room may be smaller than maxPages: with 500 pages buffered and maxPages 20, only 12
    // pages of room remain.
    if (bufferedPages_ == kBufferPages && !Flush())
        return {};
    const std::size_t pages = std::min(maxPages, kBufferPages - bufferedPages_);
    return filling_.subspan(bufferedPages_ * kPageSize, pages * kPageSize);
}

bool PageFileWriter::CommitPages(std::size_t count) {
    if (!open_)
        return false;
    bufferedPages_ += count;
    // The length only grows; appending after a move backward leaves it at the furthest end.
    lengthPages_ = std::max(lengthPages_, bufferFirstPage_ + static_cast<std::int64_t>(bufferedPages_));
    return true;
}

bool PageFileWriter::AppendPage(std::span<const std::uint8_t, kPageSize> page) {
    const std::span<std::uint8_t> room = ReservePages(1);
    if (room.empty())
        return false;
    std::copy(page.begin(), page.end(), room.begin());
    return CommitPages(1);
}

bool PageFileWriter::AppendZeroPages(std::int64_t count) {
    while (count > 0) {
        const std::span<std::uint8_t> room =
            ReservePages(static_cast<std::size_t>(std::min<std::int64_t>(count, kBufferPages)));
        if (room.empty())
            return false;
        std::fill(room.begin(), room.end(), std::uint8_t{0});
        const std::size_t pages = room.size() / kPageSize;
        CommitPages(pages);
        count -= static_cast<std::int64_t>(pages);
    }
    return !Failed();
}

bool PageFileWriter::ReplaceLastPage(std::span<const std::uint8_t, kPageSize> page) {
    if (!open_)
        return false;
    // Unless the caller moved since, the buffer is written out only when room for a new page is
    // needed, so the page appended last is still in it.
    if (bufferedPages_ > 0) {
        std::copy(page.begin(), page.end(),
                  filling_.begin() + static_cast<std::ptrdiff_t>((bufferedPages_ - 1) * kPageSize));
        return true;
    }
    // With an empty buffer, the last page lies just before bufferFirstPage_, already handed over;
    // at 0 there is no page before it.
    return bufferFirstPage_ == 0 || ReplacePage(bufferFirstPage_ - 1, page);
}

bool PageFileWriter::ReplacePage(std::int64_t pageNumber, std::span<const std::uint8_t, kPageSize> page) {
    // Pages at or beyond lengthPages_ are refused rather than extending the file.
    if (!open_ || Failed() || pageNumber < 0 || pageNumber >= lengthPages_)
        return false;
    if (pageNumber >= bufferFirstPage_ &&
        pageNumber < bufferFirstPage_ + static_cast<std::int64_t>(bufferedPages_)) {
        const auto at = static_cast<std::ptrdiff_t>(pageNumber - bufferFirstPage_) *
                        static_cast<std::ptrdiff_t>(kPageSize);
        std::copy(page.begin(), page.end(), filling_.begin() + at);
        return true;
    }
    // Failed() waited for the write in flight: the page is in the file, or in a stretch of it
    // not yet written, which the page fills.
    return file_.PlaceAt(static_cast<std::uint64_t>(pageNumber) * kPageSize, page);
}

bool PageFileWriter::Finish() {
    if (!Flush())
        return false;
    WaitForWrite();
    open_ = false;
    return file_.Commit();
}

} // namespace vorthal
