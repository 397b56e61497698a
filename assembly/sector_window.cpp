#include "assembly/sector_window.h"

#include <algorithm>
#include <array>

#include "scan/fallback_reads.h"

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

} // namespace

bool SectorWindow::Holds(SectorNumber sector, std::int64_t count) const {
    if (sector < first_ || sector + count > End())
        return false;
    const auto begin = readable_.begin() + (sector - first_);
    return std::all_of(begin, begin + count, [](bool ok) { return ok; });
}

std::span<const std::uint8_t> SectorWindow::At(SectorNumber sector, std::int64_t count) const {
    return {bytes_ + static_cast<std::size_t>(sector - first_) * kSectorSize,
            static_cast<std::size_t>(count) * kSectorSize};
}

void ReadSectorWindow(SectorWindow& window, const SourceSectorReader& read, SectorNumber first,
                      SectorNumber end, const std::vector<bool>& wanted) {
    window.first_ = first;
    const auto count = static_cast<std::size_t>(std::max<SectorNumber>(0, end - first));
    if (!window.memory_ || window.memory_->Size() < std::max<std::size_t>(1, count) * kSectorSize)
        window.memory_.emplace(std::max<std::size_t>(1, count) * kSectorSize);
    // Asked for every time: memory that a source abandoned in a read is replaced.
    window.bytes_ = window.memory_->Bytes().data();
    // Every wanted sector is in a run: it stays readable unless the piece that holds it fails.
    window.readable_ = wanted;
    window.readable_.resize(count, wanted.empty());
    static constexpr std::array<std::int64_t, 1> kParts{kReadPiece};
    for (const Run& run : WantedRuns(first, end, wanted))
        ReadFallingBackToParts(
            read, window.bytes_ + static_cast<std::size_t>(run.first - first) * kSectorSize, run.first,
            run.end - run.first, kParts, [&window, &run](std::int64_t offset, std::int64_t sectors) {
                const auto from = window.readable_.begin() + (run.first - window.first_ + offset);
                std::fill(from, from + sectors, false);
            });
}

} // namespace vorthal
