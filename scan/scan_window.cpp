#include "scan/scan_window.h"

#include <algorithm>
#include <array>
#include <utility>

#include "scan/fallback_reads.h"
#include "scan/source_reads.h"

namespace vorthal {

ScanWindow::ScanWindow(SectorAccess& access, const DataSourceState& state, std::span<std::uint8_t> front,
                       std::span<std::uint8_t> back, const CandidateGrid& grid, SectorNumber end,
                       WindowWanted wanted, SectorInspector inspect)
    : access_(access), state_(state), spare_(back.data()), begin_(grid.begin), step_(grid.step),
      targetFileNumber_(grid.targetFileNumber), end_(end), wanted_(std::move(wanted)),
      inspect_(std::move(inspect)), readAheadThread_([this] { ServeReadAhead(); }) {
    current_.buffer = front.data();
}

ScanWindow::~ScanWindow() {
    {
        const std::lock_guard lock(readAheadMutex_);
        jobs_.clear();
        quit_ = true;
    }
    readAheadChanged_.notify_all();
    // A read under way is waited for: its buffer belongs to the caller.
    readAheadThread_.join();
}

bool ScanWindow::ReadSource(std::int32_t count, std::uint8_t* destination, SectorNumber start) {
    const std::lock_guard lock(accessMutex_);
    return ReadWholeSectors(access_, state_, count, destination, start);
}

ScanWindow::Fill ScanWindow::ReadWindow(SectorNumber start, std::int64_t count, std::uint8_t* buffer) {
    Fill fill;
    fill.start = start;
    fill.length = count;
    fill.buffer = buffer;
    fill.delivered = std::max<std::int64_t>(0, ClampedSectorCount(state_, start, count));
    ReadSpan(fill, 0, fill.delivered);
    return fill;
}

// On the scan's thread, while the read-ahead thread reads the next window.
void ScanWindow::InspectWindow(const Fill& fill) const {
    for (std::int64_t first = 0; first < fill.delivered; first += kRereadChunkSectors)
        Inspect(fill, first, std::min(kRereadChunkSectors, fill.delivered - first));
}

void ScanWindow::ReadSpan(Fill& fill, std::int64_t first, std::int64_t sectors) {
    const auto mark = [&fill](std::int64_t from, std::int64_t count, bool readable) {
        const std::int64_t endPiece = (from + count + kRereadPieceSectors - 1) / kRereadPieceSectors;
        for (std::int64_t piece = from / kRereadPieceSectors; piece < endPiece; ++piece)
            fill.readablePieces[static_cast<std::size_t>(piece)] = readable;
    };
    if (sectors <= 0)
        return;
    mark(first, sectors, true);
    // After a failure chunk by chunk, so that a bad stretch costs a few more requests and not one
    // per piece; then piece by piece, so that one bad sector costs no more than its piece.
    static constexpr std::array<std::int64_t, 2> kParts{kRereadChunkSectors, kRereadPieceSectors};
    ReadFallingBackToParts(
        [this](std::int32_t count, std::uint8_t* destination, SectorNumber start) {
            return ReadSource(count, destination, start);
        },
        fill.buffer + static_cast<std::size_t>(first) * kSectorSize, fill.start + first, sectors, kParts,
        [&mark, first](std::int64_t offset, std::int64_t lost) { mark(first + offset, lost, false); });
}

SectorNumber ScanWindow::FirstNotScreenedOut(SectorNumber position, SectorNumber stop) const {
    const SectorNumber screenable = current_.start + std::min(current_.length, current_.delivered);
    const auto stride = static_cast<std::size_t>(step_) * kSectorSize;
    while (position < stop) {
        const std::int64_t offset = position - current_.start;
        if (position >= screenable || offset < 0 ||
            !current_.readablePieces[static_cast<std::size_t>(offset / kRereadPieceSectors)])
            return position;
        // Up to the end of the piece, whose sectors are all read.
        const SectorNumber pieceEnd = std::min(
            {stop, screenable, current_.start + (offset / kRereadPieceSectors + 1) * kRereadPieceSectors});
        const std::uint8_t* header = current_.buffer + static_cast<std::size_t>(offset) * kSectorSize;
        for (; position < pieceEnd; position += step_, header += stride)
            if (MayStartTargetPage(header))
                return position;
    }
    return position;
}

void ScanWindow::Inspect(const Fill& fill, std::int64_t first, std::int64_t sectors) const {
    if (!inspect_)
        return;
    // Each stretch of readable pieces in one call, so that nothing unread is ever shown.
    const std::int64_t end = first + sectors;
    std::int64_t stretch = first;
    for (std::int64_t at = first;; at += kRereadPieceSectors) {
        const bool done = at >= end;
        if (!done && fill.readablePieces[static_cast<std::size_t>(at / kRereadPieceSectors)])
            continue;
        const std::int64_t stop = std::min(at, end);
        if (stop > stretch)
            inspect_(fill.start + stretch,
                     Bytes(fill.buffer + static_cast<std::size_t>(stretch) * kSectorSize,
                           static_cast<std::size_t>(stop - stretch) * kSectorSize));
        if (done)
            return;
        stretch = at + kRereadPieceSectors;
    }
}

bool ScanWindow::FirstFill() {
    // The first request asks for a whole window whatever the end sector, as every later one
    // is shortened to the range.
    current_ = ReadWindow(begin_, kScanWindowSectors, current_.buffer);
    InspectWindow(current_);
    current_.length = std::min(kScanWindowSectors, std::max<std::int64_t>(0, end_ - begin_));
    if (current_.readablePieces.none())
        return false;
    StartReadAhead(0, spare_);
    return true;
}

void ScanWindow::FillAt(SectorNumber position) {
    if (position < begin_ || position >= end_)
        return;
    const std::int64_t index = (position - begin_) / kScanWindowSectors;
    DropReadAhead();
    current_ = ReadIndex(index, current_.buffer);
    InspectWindow(current_);
    StartReadAhead(index, spare_);
}

ScanWindow::Fill ScanWindow::ReadIndex(std::int64_t index, std::uint8_t* buffer) {
    const SectorNumber start = WindowStart(index);
    return ReadWindow(start, std::min(end_, start + kScanWindowSectors) - start, buffer);
}

// Gives the read-ahead thread the first window after `afterIndex` that holds a position to examine.
void ScanWindow::StartReadAhead(std::int64_t afterIndex, std::uint8_t* buffer) {
    for (std::int64_t index = afterIndex + 1;; ++index) {
        const SectorNumber start = WindowStart(index);
        if (start >= end_)
            return;
        if (!wanted_(start, std::min(end_, start + kScanWindowSectors)))
            continue;
        readAheadIndex_ = index;
        {
            const std::lock_guard lock(readAheadMutex_);
            jobs_.push_back({index, buffer});
        }
        readAheadChanged_.notify_all();
        return;
    }
}

ScanWindow::Fill ScanWindow::TakeReadAhead(std::int64_t index) {
    std::unique_lock lock(readAheadMutex_);
    readAheadChanged_.wait(lock, [this, index] { return !done_.empty() && done_.front().index == index; });
    Done done = std::move(done_.front());
    done_.pop_front();
    if (done.error)
        std::rethrow_exception(done.error);
    return done.fill;
}

// Waits until the read-ahead thread is idle and forgets what it read.
void ScanWindow::DropReadAhead() {
    std::unique_lock lock(readAheadMutex_);
    jobs_.clear();
    readAheadChanged_.wait(lock, [this] { return !reading_; });
    // A failed read ahead is of no concern here: a read of that window again fails as well.
    done_.clear();
    readAheadIndex_ = -1;
}

void ScanWindow::ServeReadAhead() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(readAheadMutex_);
            readAheadChanged_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            if (quit_)
                return;
            job = jobs_.front();
            jobs_.pop_front();
            reading_ = true;
        }
        Done done{job.index, {}, nullptr};
        try {
            done.fill = ReadIndex(job.index, job.buffer);
        } catch (...) {
            done.error = std::current_exception();
        }
        {
            const std::lock_guard lock(readAheadMutex_);
            done_.push_back(std::move(done));
            reading_ = false;
        }
        readAheadChanged_.notify_all();
    }
}

void ScanWindow::MoveTo(std::int64_t windowIndex) {
    std::uint8_t* const released = current_.buffer;
    if (readAheadIndex_ == windowIndex) {
        // The window after this one is queued before this one is waited for, so that the
        // read-ahead thread goes on reading without waiting for the scan to wake up.
        StartReadAhead(windowIndex, released);
        current_ = TakeReadAhead(windowIndex);
    } else {
        DropReadAhead();
        current_ = ReadIndex(windowIndex, spare_);
        StartReadAhead(windowIndex, released);
    }
    InspectWindow(current_);
    spare_ = released;
}

const std::uint8_t* ScanWindow::ReadSingle(SectorNumber sector) {
    return ReadSource(1, single_, sector) ? single_ : nullptr;
}

const std::uint8_t* ScanWindow::FromCurrent(SectorNumber sector) {
    const std::int64_t offset = sector - current_.start;
    if (offset >= current_.delivered)
        return nullptr;
    if (!current_.readablePieces[static_cast<std::size_t>(offset / kRereadPieceSectors)])
        return ReadSingle(sector);
    return current_.buffer + static_cast<std::size_t>(offset) * kSectorSize;
}

const std::uint8_t* ScanWindow::SectorThroughWindow(SectorNumber sector) {
    if (sector >= current_.start + current_.length && sector < end_)
        MoveTo((sector - begin_) / kScanWindowSectors);
    return SectorDirect(sector);
}

const std::uint8_t* ScanWindow::SectorDirect(SectorNumber sector) {
    if (sector >= current_.start && sector < current_.start + current_.length)
        return FromCurrent(sector);
    return ReadSingle(sector);
}

} // namespace vorthal
