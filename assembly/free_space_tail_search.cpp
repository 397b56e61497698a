#include "assembly/free_space_tail_search.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <queue>
#include <set>
#include <unordered_map>

#include "assembly/sector_window.h"
#include "assembly/tail_checksum.h"
#include "assembly/tail_search.h"
#include "page/page_bytes.h"
#include "page/page_structure.h"

namespace vorthal {
namespace {

// Sectors the pass takes at a time, nearest window to a head first.
constexpr std::int64_t kWindowSectors = 8192;
constexpr std::int32_t kLongestTail = kSectorsPerPage - 1;

std::uint64_t Key(std::int32_t tail, std::uint32_t target) {
    return (static_cast<std::uint64_t>(tail) << 32) | target;
}

// A place is taken on more than the checksum: its rows agree with the head and no other page
// begins inside it.
bool Confirmed(PageBytes version) {
    return ConfirmVersion(version) == SplitEvidence::kChecksum &&
           CheckPageStructure(version) != StructureVerdict::kDisagrees && !HoldsAnotherPageHeader(version);
}

struct Area {
    SectorNumber first = 0;
    SectorNumber end = 0;
    ClusterGrid allocationGrid;      // the file system's clusters, whose sectors share one state
    std::vector<SectorNumber> heads; // ascending
    std::vector<ClusterGrid> grids;  // where the tails of its pages may begin
    std::int32_t longestTail = 0;
};

// The first sector at or after `sector` where a cluster of `grid` begins.
SectorNumber NextBoundary(const ClusterGrid& grid, SectorNumber sector) {
    const std::int64_t into =
        ((sector - grid.origin) % grid.clusterSectors + grid.clusterSectors) % grid.clusterSectors;
    return into == 0 ? sector : sector + grid.clusterSectors - into;
}

struct Window {
    std::int64_t distance = 0;
    std::size_t area = 0;
    std::int64_t index = 0;
    bool operator>(const Window& other) const { return distance > other.distance; }
};

class FreeSpacePass {
  public:
    FreeSpacePass(std::span<PendingSplitPage> pages, const SourceSectorReader& read,
                  const FragmentCoverage& coverage, const FreeSpaceScope& scope)
        : pages_(pages), read_(read), coverage_(coverage), scope_(scope) {
        outcome_.found.resize(pages.size());
        pageArea_.assign(pages.size(), kNoArea);
        for (std::size_t i = 0; i < pages.size(); ++i)
            Want(i);
        for (Area& area : areas_)
            std::sort(area.heads.begin(), area.heads.end());
    }

    FreeSpaceSearchOutcome Run(const SearchProgress& progress) {
        std::priority_queue<Window, std::vector<Window>, std::greater<>> queue;
        std::set<std::pair<std::size_t, std::int64_t>> queued;
        const auto enqueue = [&](std::size_t area, std::int64_t index) {
            const Area& a = areas_[area];
            if (index < 0 || a.first + index * kWindowSectors >= a.end ||
                !queued.insert({area, index}).second)
                return;
            queue.push({Distance(a, index), area, index});
        };
        for (std::size_t area = 0; area < areas_.size(); ++area)
            for (const SectorNumber head : areas_[area].heads)
                enqueue(area, (head - areas_[area].first) / kWindowSectors);
        int shown = -1;
        while (waiting_ > 0 && !queue.empty()) {
            const Window window = queue.top();
            queue.pop();
            if (!Search(window))
                break;
            enqueue(window.area, window.index - 1);
            enqueue(window.area, window.index + 1);
            if (progress && Percent() != shown)
                progress(shown = Percent());
        }
        return std::move(outcome_);
    }

  private:
    static constexpr std::size_t kNoArea = std::numeric_limits<std::size_t>::max();

    // Registers what page i needs: a checksum page on a known grid, whose tail would start on it.
    void Want(std::size_t i) {
        const PendingSplitPage& pending = pages_[i];
        if (!HasPageChecksum(pending.page) || !pending.grid.grid.Known())
            return;
        const std::optional<Area> area = AreaOf(pending.pageStart);
        if (!area)
            return;
        auto known =
            std::find_if(areas_.begin(), areas_.end(), [&](const Area& a) { return a.first == area->first; });
        if (known == areas_.end())
            known = areas_.insert(areas_.end(), *area);
        for (std::int32_t tail = 1; tail <= kLongestTail; ++tail) {
            if (!pending.grid.grid.IsBoundary(pending.pageStart + kSectorsPerPage - tail))
                continue;
            wanted_.emplace(Key(tail, TailTarget(pending.page, tail)), i);
            tailWanted_[static_cast<std::size_t>(tail)] = true;
            known->longestTail = std::max(known->longestTail, tail);
        }
        if (std::find(known->grids.begin(), known->grids.end(), pending.grid.grid) == known->grids.end())
            known->grids.push_back(pending.grid.grid);
        known->heads.push_back(pending.pageStart);
        pageArea_[i] = static_cast<std::size_t>(known - areas_.begin());
        ++waiting_;
    }

    std::optional<Area> AreaOf(SectorNumber pageStart) const {
        if (const SourceRegion* region = scope_.layout.RegionAt(pageStart)) {
            SectorNumber end = region->firstSector + region->sectorCount;
            if (scope_.sourceSectors > 0)
                end = std::min(end, scope_.sourceSectors);
            Area area;
            area.first = region->firstSector;
            area.end = end;
            area.allocationGrid = region->grid;
            return area;
        }
        if (scope_.sourceSectors <= 0)
            return std::nullopt;
        Area area;
        area.end = scope_.sourceSectors;
        return area;
    }

    static std::int64_t Distance(const Area& area, std::int64_t index) {
        const SectorNumber first = area.first + index * kWindowSectors;
        const SectorNumber last = first + kWindowSectors - 1;
        const auto after = std::lower_bound(area.heads.begin(), area.heads.end(), first);
        std::int64_t distance = std::numeric_limits<std::int64_t>::max();
        if (after != area.heads.end())
            distance = std::max<std::int64_t>(0, *after - last);
        if (after != area.heads.begin())
            distance = std::min(distance, first - *std::prev(after));
        return distance;
    }

    int Percent() const {
        std::int64_t planned = 0;
        for (const Area& area : areas_)
            planned += area.end - area.first;
        planned = std::max<std::int64_t>(1, std::min(planned, scope_.sectorBudget));
        return static_cast<int>(std::min<std::int64_t>(100, outcome_.sectorsRead * 100 / planned));
    }

    // The sectors of [first, end) a tail can lie in: from a cluster start of a page's grid on,
    // as many as the longest tail; free, and outside every recorded fragment.
    std::vector<bool> WantedSectors(const Area& area, SectorNumber first, SectorNumber end) const {
        std::vector<bool> wanted(static_cast<std::size_t>(end - first), false);
        const auto mark = [&](SectorNumber from, SectorNumber to, bool value) {
            from = std::max(from, first);
            to = std::min(to, end);
            if (from < to)
                std::fill(wanted.begin() + (from - first), wanted.begin() + (to - first), value);
        };
        for (const ClusterGrid& grid : area.grids)
            for (SectorNumber place = NextBoundary(grid, first); place < end; place += grid.clusterSectors)
                mark(place, place + area.longestTail, true);
        for (const auto& [coveredFirst, coveredEnd] : coverage_.Within(first, end))
            mark(coveredFirst, coveredEnd, false);
        if (!scope_.inUse)
            return wanted;
        // One answer per cluster of the file system: all its sectors are in use or none is.
        for (SectorNumber sector = first; sector < end;) {
            const SectorNumber next = area.allocationGrid.Known()
                                          ? std::min(end, NextBoundary(area.allocationGrid, sector + 1))
                                          : sector + 1;
            const auto from = wanted.begin() + (sector - first);
            if (std::find(from, wanted.begin() + (next - first), true) != wanted.begin() + (next - first) &&
                scope_.inUse(sector))
                mark(sector, next, false);
            sector = next;
        }
        return wanted;
    }

    // Reads the window and tries every place in it; false when the budget does not allow it.
    bool Search(const Window& window) {
        const Area& area = areas_[window.area];
        const SectorNumber first = area.first + window.index * kWindowSectors;
        const SectorNumber end = std::min(first + kWindowSectors, area.end);
        // Tails that begin in the window may end in the next one.
        const SectorNumber readEnd = std::min(end + kLongestTail, area.end);
        const std::vector<bool> wanted = WantedSectors(area, first, readEnd);
        const auto charged = std::count(wanted.begin(), wanted.begin() + (end - first), true);
        if (outcome_.sectorsRead + charged > scope_.sectorBudget) {
            outcome_.stoppedAtBudget = true;
            return false;
        }
        outcome_.sectorsRead += charged;
        if (charged == 0)
            return true;
        ReadSectorWindow(sectors_, read_, first, readEnd, wanted);
        ShareAndRuns();
        for (const SectorNumber place : TailStarts(area, first, end))
            TryPlace(place, window.area);
        return true;
    }

    // The cluster starts of the area's grids in [first, end), ascending.
    const std::vector<SectorNumber>& TailStarts(const Area& area, SectorNumber first, SectorNumber end) {
        places_.clear();
        for (const ClusterGrid& grid : area.grids)
            for (SectorNumber place = NextBoundary(grid, first); place < end; place += grid.clusterSectors)
                places_.push_back(place);
        if (area.grids.size() > 1) {
            std::sort(places_.begin(), places_.end());
            places_.erase(std::unique(places_.begin(), places_.end()), places_.end());
        }
        return places_;
    }

    // Each read sector's share of a checksum, and the read sectors that follow it.
    void ShareAndRuns() {
        WindowShares(sectors_, share_);
        const std::size_t count = share_.size();
        goodRun_.assign(count + 1, 0);
        for (std::size_t k = count; k-- > 0;)
            if (sectors_.Readable(sectors_.First() + static_cast<SectorNumber>(k)))
                goodRun_[k] = std::min(goodRun_[k + 1] + 1, kLongestTail);
    }

    void TryPlace(SectorNumber place, std::size_t area) {
        const auto offset = static_cast<std::size_t>(place - sectors_.First());
        // The sum of a tail one sector longer is this one's, rotated, and the next sector's share.
        std::uint32_t sum = 0;
        for (std::int32_t tail = 1; tail <= goodRun_[offset]; ++tail) {
            sum = std::rotl(sum, 1) ^ share_[offset + static_cast<std::size_t>(tail) - 1];
            if (!tailWanted_[static_cast<std::size_t>(tail)])
                continue;
            const auto [begin, end] = wanted_.equal_range(Key(tail, sum));
            for (auto match = begin; match != end; ++match)
                if (pageArea_[match->second] == area)
                    TryPage(match->second, place, tail);
        }
    }

    void TryPage(std::size_t i, SectorNumber place, std::int32_t tail) {
        PendingSplitPage& pending = pages_[i];
        if (outcome_.found[i] || !pending.grid.grid.IsBoundary(place))
            return;
        // The page's own sectors are no tail of it.
        if (place < pending.pageStart + kSectorsPerPage && place + tail > pending.pageStart)
            return;
        const auto tailBytes = static_cast<std::size_t>(tail) * kSectorSize;
        const std::span<const std::uint8_t> bytes = sectors_.At(place, tail);
        if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }))
            return;
        std::array<std::uint8_t, kPageSize> version = pending.page;
        std::copy(bytes.begin(), bytes.end(), version.end() - static_cast<std::ptrdiff_t>(tailBytes));
        if (!Confirmed(version))
            return;
        pending.page = version;
        outcome_.found[i] = SplitChoice{tail, place, SplitEvidence::kChecksum};
        --waiting_;
    }

    std::span<PendingSplitPage> pages_;
    const SourceSectorReader& read_;
    const FragmentCoverage& coverage_;
    const FreeSpaceScope& scope_;
    std::vector<Area> areas_;
    std::vector<std::size_t> pageArea_;
    std::unordered_multimap<std::uint64_t, std::size_t> wanted_;
    std::array<bool, kSectorsPerPage> tailWanted_{};
    std::size_t waiting_ = 0;
    FreeSpaceSearchOutcome outcome_;
    // The window being searched; its memory serves every window.
    SectorWindow sectors_;
    std::vector<std::uint32_t> share_;
    std::vector<std::int32_t> goodRun_; // read sectors from here on, at most a tail
    std::vector<SectorNumber> places_;  // where a tail may begin in the window
};

} // namespace

FreeSpaceSearchOutcome FindTailsInFreeSpace(std::span<PendingSplitPage> pages, const SourceSectorReader& read,
                                            const FragmentCoverage& coverage, const FreeSpaceScope& scope,
                                            const SearchProgress& progress) {
    return FreeSpacePass(pages, read, coverage, scope).Run(progress);
}

} // namespace vorthal
