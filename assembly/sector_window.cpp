#include "assembly/sector_window.h"

#include <algorithm>

namespace vorthal {
namespace {

// Unwanted sectors between two wanted runs that are read rather than asked for twice.
constexpr SectorNumber kMergeGap = 256;
// Sectors asked for at a time when a larger request failed.
constexpr SectorNumber kReadPiece = 128;
// The largest request: a window of a search is smaller, a caller's range may not be.
constexpr SectorNumber kLargestRequest = SectorNumber{1} << 16;

struct Run {
    SectorNumber first = 0;
    SectorNumber end = 0;
};

std::vector<Run> WantedRuns(SectorNumber first, SectorNumber end, const std::vector<bool>& wanted) {
    std::vector<Run> runs;
    for (SectorNumber sector = first; sector < end;) {
        const auto isWanted = [&](SectorNumber s) {
            return wanted.empty() || wanted[static_cast<std::size_t>(s - first)];
        };
        if (!isWanted(sector)) {
            ++sector;
            continue;
        }
        SectorNumber runEnd = sector + 1;
        while (runEnd < end && runEnd - sector < kLargestRequest && isWanted(runEnd))
            ++runEnd;
        if (!runs.empty() && sector - runs.back().end <= kMergeGap &&
            runEnd - runs.back().first <= kLargestRequest)
            runs.back().end = runEnd;
        else
            runs.push_back({sector, runEnd});
        sector = runEnd;
    }
    return runs;
}

bool ReadRun(SectorWindow& window, const SourceSectorReader& read, SectorNumber first, SectorNumber end) {
    return read(static_cast<std::int32_t>(end - first),
                window.bytes.data() + static_cast<std::size_t>(first - window.first) * kSectorSize, first);
}

void MarkReadable(SectorWindow& window, SectorNumber first, SectorNumber end,
                  const std::vector<bool>& wanted) {
    for (SectorNumber sector = first; sector < end; ++sector) {
        const auto at = static_cast<std::size_t>(sector - window.first);
        window.readable[at] = wanted.empty() || wanted[at];
    }
}

} // namespace

bool SectorWindow::Holds(SectorNumber sector, std::int64_t count) const {
    if (sector < first || sector + count > End())
        return false;
    const auto begin = readable.begin() + (sector - first);
    return std::all_of(begin, begin + count, [](bool ok) { return ok; });
}

std::span<const std::uint8_t> SectorWindow::At(SectorNumber sector, std::int64_t count) const {
    return std::span(bytes).subspan(static_cast<std::size_t>(sector - first) * kSectorSize,
                                    static_cast<std::size_t>(count) * kSectorSize);
}

void ReadSectorWindow(SectorWindow& window, const SourceSectorReader& read, SectorNumber first,
                      SectorNumber end, const std::vector<bool>& wanted) {
    window.first = first;
    const auto count = static_cast<std::size_t>(std::max<SectorNumber>(0, end - first));
    window.bytes.resize(count * kSectorSize);
    window.readable.assign(count, false);
    for (const Run& run : WantedRuns(first, end, wanted)) {
        if (ReadRun(window, read, run.first, run.end)) {
            MarkReadable(window, run.first, run.end, wanted);
            continue;
        }
        for (SectorNumber piece = run.first; piece < run.end; piece += kReadPiece) {
            const SectorNumber pieceEnd = std::min(piece + kReadPiece, run.end);
            if (ReadRun(window, read, piece, pieceEnd))
                MarkReadable(window, piece, pieceEnd, wanted);
        }
    }
}

} // namespace vorthal
