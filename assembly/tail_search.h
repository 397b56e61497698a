// The search for the tail of a split page that is not where the chain puts it: a cluster of
// the page may hold no whole page, so no fragment line records it. Candidates lie on the
// cluster grid in sectors that no recorded fragment covers: first where the pages missing
// between the joint and the next fragment would put it, then near the page's head. A tail is
// taken only when the whole page is then confirmed (split_page_repair.h); near the head, where
// many places are tried, a page without a checksum needs the one confirmed place.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/split_page_repair.h"
#include "assembly/free_space_tail_search.h"
#include "scan/fragment_list.h"
#include "scan/source_reads.h"

namespace vorthal {

// The sectors that recorded fragments hold.
class FragmentCoverage {
public:
    FragmentCoverage() = default;
    explicit FragmentCoverage(const FragmentList& fragments);
    // Sector spans [start, end) in any order.
    explicit FragmentCoverage(std::vector<std::pair<SectorNumber, SectorNumber>> spans);
    // True when any of the sectors [first, first + count) lies in a recorded fragment.
    bool Covers(SectorNumber first, std::int64_t count) const;
    // The covered parts of [first, end), ascending.
    std::vector<std::pair<SectorNumber, SectorNumber>> Within(SectorNumber first, SectorNumber end) const;

private:
    std::vector<std::pair<SectorNumber, SectorNumber>> spans_; // [start, end), merged, ascending
};

// Where the page whose tail is missing lies in the chain.
struct TailSearchPlace {
    SectorNumber pageStart = 0;              // where its head was read
    std::optional<SectorNumber> nextStart;   // the first sector of the next fragment of the chain
    std::int64_t missingPages = 0;           // pages of the file between the page and that fragment
};

class TailSearch {
public:
    // Sectors searched on each side of the head.
    static constexpr std::int64_t kNearSectors = 2048;

    TailSearch(SourceSectorReader read, FragmentCoverage coverage)
        : read_(std::move(read)), coverage_(std::move(coverage)) {}

    // The confirmed version of `page`, left in `page`; nothing (page unchanged) when none is.
    std::optional<SplitChoice> Find(MutablePageBytes page, const TailSearchPlace& place, const SplitGrid& grid) const;

    // Checksum pages that no search near them completed are then looked for in the unallocated
    // clusters of `scope`, in one pass per build (free_space_tail_search.h).
    void SearchFreeSpaceToo(FreeSpaceScope scope) { freeSpace_ = std::move(scope); }
    bool SearchesFreeSpace() const { return freeSpace_.has_value(); }
    FreeSpaceSearchOutcome FindInFreeSpace(std::span<PendingSplitPage> pages,
                                           const SearchProgress& progress) const {
        return FindTailsInFreeSpace(pages, read_, coverage_, freeSpace_ ? *freeSpace_ : FreeSpaceScope{},
                                    progress);
    }

private:
    std::optional<SplitChoice> FindBeforeMissingPages(MutablePageBytes page, const TailSearchPlace& place,
                                                      const std::vector<std::int32_t>& tailLengths) const;
    std::optional<SplitChoice> FindNearHead(MutablePageBytes page, const TailSearchPlace& place, const SplitGrid& grid,
                                            const std::vector<std::int32_t>& tailLengths) const;

    SourceSectorReader read_;
    FragmentCoverage coverage_;
    std::optional<FreeSpaceScope> freeSpace_;
};

} // namespace vorthal
