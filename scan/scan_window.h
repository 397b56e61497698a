// The read-ahead window of the scan: the range is read in windows of 12,288 sectors, and while
// the scan screens and examines one window the next one is read, in one request, by a read-ahead
// thread that lives as long as the window, into a second buffer. The scan hands a window over
// once, not every chunk: every hand-over between threads costs a wake-up, and on a busy host those
// add up to more than the read itself. Only the 96 header bytes of a position are looked at, in
// place.
//
// A window whose read fails is read again in pieces of 128 sectors, and a sector of a piece that
// still fails is read on its own when asked for: every readable sector is examined and no byte
// left in a buffer by an earlier window is ever taken for data.
#pragma once

#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include "base/page_geometry.h"
#include "disk/data_source_state.h"
#include "disk/sector_access.h"
#include "page/page_header.h"

namespace vorthal {

inline constexpr std::int64_t kScanWindowSectors = 12288;
inline constexpr std::int64_t kRereadPieceSectors = 128;
// A window whose read fails is read again in chunks of this many sectors, then in pieces; its
// sectors are shown in stretches of at most this many.
inline constexpr std::int64_t kRereadChunkSectors = 1024;

// The candidate positions of a scan: begin + k x step, for pages of the target file.
struct CandidateGrid {
    SectorNumber begin = 0;
    std::int64_t step = 1;
    std::uint16_t targetFileNumber = 1;
};

class ScanWindow {
  public:
    // Whether any position in [windowStart, windowEnd) is to be examined; windows that hold
    // none are not read.
    using WindowWanted = std::function<bool(SectorNumber windowStart, SectorNumber windowEnd)>;
    // Shown every stretch of sectors read, `sectors` whole ones from `start` on, on the scan's
    // thread, in window order, before the window's positions are examined.
    using SectorInspector = std::function<void(SectorNumber start, Bytes sectors)>;

    // front and back hold kScanWindowSectors sectors each; positions lie in [grid.begin, end).
    ScanWindow(SectorAccess& access, const DataSourceState& state, std::span<std::uint8_t> front,
               std::span<std::uint8_t> back, const CandidateGrid& grid, SectorNumber end, WindowWanted wanted,
               SectorInspector inspect = {});
    ~ScanWindow();
    ScanWindow(const ScanWindow&) = delete;
    ScanWindow& operator=(const ScanWindow&) = delete;

    // Reads the window at the begin sector. False when not one of its sectors can be read.
    bool FirstFill();
    // Reads the window that holds `position` (begin <= position < end), as the scan would have
    // it there had it run from the begin sector: for a scan that continues where another stood.
    void FillAt(SectorNumber position);

    // The first bytes of sector (at least 96; begin <= sector < end), moving the window forward
    // when the sector lies beyond it; nullptr when the sector cannot be read. The pointer stays
    // valid until the next call of SectorThroughWindow or SectorDirect.
    const std::uint8_t* SectorThroughWindow(SectorNumber sector);
    // True when the candidate position was read and its header cannot start a page of the
    // target file (header version and file number), so it need not be looked at again. Moves
    // the window as SectorThroughWindow does.
    bool ScreenedOut(SectorNumber position) {
        if (position >= WindowEnd() && position < end_)
            MoveTo((position - begin_) / kScanWindowSectors);
        return ScreenedOutInWindow(position);
    }
    // As above without moving the window: false for a position outside it.
    bool ScreenedOutInWindow(SectorNumber position) const {
        const std::int64_t offset = position - current_.start;
        if (offset < 0 || offset >= current_.length || offset >= current_.delivered ||
            !current_.readablePieces[static_cast<std::size_t>(offset / kRereadPieceSectors)])
            return false;
        return !MayStartTargetPage(current_.buffer + static_cast<std::size_t>(offset) * kSectorSize);
    }
    // The end of the window in memory.
    SectorNumber WindowEnd() const { return current_.start + current_.length; }
    // The first candidate position from `position` on (one of position + k x step) before `stop`
    // (at most WindowEnd()) that ScreenedOutInWindow does not rule out; else the first one at or
    // after `stop`. A tight loop over the headers in memory, where most positions of a scan end:
    // little work per position lets the processor fetch many headers at once.
    SectorNumber FirstNotScreenedOut(SectorNumber position, SectorNumber stop) const;

    // As above without moving the window: sectors outside it are read on their own.
    const std::uint8_t* SectorDirect(SectorNumber sector);

    // Reads of the data source for others during the scan, kept apart from the read-ahead.
    bool ReadSource(std::int32_t count, std::uint8_t* destination, SectorNumber start);

  private:
    static constexpr std::size_t kPieces = static_cast<std::size_t>(kScanWindowSectors / kRereadPieceSectors);

    struct Fill {
        SectorNumber start = 0;
        std::int64_t length = 0;    // sectors of the range that belong to the window
        std::int64_t delivered = 0; // sectors at its front that the source holds
        std::bitset<kPieces> readablePieces;
        std::uint8_t* buffer = nullptr;
    };
    // A window for the read-ahead thread to read, and what came of it.
    struct Job {
        std::int64_t index = 0;
        std::uint8_t* buffer = nullptr;
    };
    struct Done {
        std::int64_t index = 0;
        Fill fill;
        std::exception_ptr error;
    };

    Fill ReadWindow(SectorNumber start, std::int64_t count, std::uint8_t* buffer);
    void InspectWindow(const Fill& fill) const;
    void ReadSpan(Fill& fill, std::int64_t first, std::int64_t sectors);
    void Inspect(const Fill& fill, std::int64_t first, std::int64_t sectors) const;
    void MoveTo(std::int64_t windowIndex);
    Fill ReadIndex(std::int64_t index, std::uint8_t* buffer);
    void StartReadAhead(std::int64_t afterIndex, std::uint8_t* buffer);
    Fill TakeReadAhead(std::int64_t index);
    void DropReadAhead();
    void ServeReadAhead();
    const std::uint8_t* FromCurrent(SectorNumber sector);
    const std::uint8_t* ReadSingle(SectorNumber sector);
    SectorNumber WindowStart(std::int64_t index) const { return begin_ + index * kScanWindowSectors; }
    // Every recognition test asks for header version 1 and the target file number.
    bool MayStartTargetPage(const std::uint8_t* sector) const {
        const PageHeader header = PageHeader::At(sector);
        return header.headerVersion() == 1 && header.fileNumber() == targetFileNumber_;
    }

    SectorAccess& access_;
    const DataSourceState& state_;
    std::mutex accessMutex_;
    std::uint8_t* spare_;
    SectorNumber begin_;
    std::int64_t step_;
    std::uint16_t targetFileNumber_;
    SectorNumber end_;
    WindowWanted wanted_;
    SectorInspector inspect_;
    Fill current_;
    // The window last given to the read-ahead thread (-1: none since the last drop).
    std::int64_t readAheadIndex_ = -1;

    // Shared with the read-ahead thread, under readAheadMutex_. At most one job waits while another
    // is read, each into the buffer the scan no longer uses.
    std::mutex readAheadMutex_;
    std::condition_variable readAheadChanged_;
    std::deque<Job> jobs_;
    std::deque<Done> done_;
    bool reading_ = false;
    bool quit_ = false;
    std::thread readAheadThread_;

    alignas(8) std::uint8_t single_[kSectorSize] = {};
};

} // namespace vorthal
