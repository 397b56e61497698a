// The last search for the tail of a split page with a page checksum: the unallocated clusters
// of the volume the head lies in, however far from the head. A deleted or formatted-over file
// leaves its clusters free, so a tail that no search near its head found can lie anywhere in
// them. One pass serves every page of a build that is still waiting: each sector's share of the
// checksum is computed once, and a place is tried only where a tail there would give the stored
// checksum. A tail is taken only when the whole page then verifies and its rows agree with its
// header, so that a chance match of the 32-bit checksum among millions of places is not taken.
// The pass reads nearest to the heads first and stops at a budget of sectors read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "analysis/split_page_repair.h"
#include "disk/source_layout.h"
#include "scan/source_reads.h"

namespace vorthal {

class FragmentCoverage;

// True when the cluster holding the sector is in use by the volume's file system.
using SectorInUse = std::function<bool(SectorNumber sector)>;

// Sectors read at most by one pass: 8 GiB, a few minutes on a slow disk.
inline constexpr std::int64_t kFreeSpaceSearchBudget = std::int64_t{1} << 24;

// Where the pass may look. A tail lies in the region of the source layout its head lies in;
// outside every region, anywhere in the source.
struct FreeSpaceScope {
    SourceLayout layout;
    SectorNumber sourceSectors = 0;
    SectorInUse inUse; // empty: no file system tells, every sector may hold a tail
    std::int64_t sectorBudget = kFreeSpaceSearchBudget;
};

// A page of the output whose tail is still missing: its head as read, where it lies.
struct PendingSplitPage {
    std::int64_t pageNumber = 0; // in the output
    SectorNumber pageStart = 0;
    SplitGrid grid;
    std::array<std::uint8_t, kPageSize> page{};
};

struct FreeSpaceSearchOutcome {
    // Per pending page, in order: the confirmed version, whose bytes are then in the page.
    std::vector<std::optional<SplitChoice>> found;
    std::int64_t sectorsRead = 0;
    bool stoppedAtBudget = false; // free sectors were left unread
};

// Percent of the pass done.
using SearchProgress = std::function<void(int percent)>;

FreeSpaceSearchOutcome FindTailsInFreeSpace(std::span<PendingSplitPage> pages, const SourceSectorReader& read,
                                            const FragmentCoverage& coverage, const FreeSpaceScope& scope,
                                            const SearchProgress& progress);

} // namespace vorthal
