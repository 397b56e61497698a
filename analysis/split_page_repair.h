// The repair of a page that a cluster boundary split: with clusters smaller than a page, the
// head of a page can lie at the end of one fragment while its tail lies elsewhere, mostly in
// the sectors just before the next fragment. A version of the page puts a candidate tail in
// place of its last sectors, cut where a cluster boundary can cut it; a version is taken only
// when what the page carries confirms it: its checksum, its torn bits together with its own
// structure, or for a page without protection its structure alone. The builder, the combined
// extraction, the cut of a line and the second search's file-name step all repair through here;
// which version a page's own evidence confirms is the page floor's (page/page_versions.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/page_geometry.h"
#include "page/page_versions.h"
#include "scan/fragment_line.h"
#include "catalogue/fragment_reader.h"
#include "disk/source_layout.h"

namespace vorthal {

using FragmentPrefixBytes = std::span<const std::uint8_t, kFragmentPrefixBytes>;

// The cluster grid a page lies on, and who said so: the file system (then nothing cuts a page
// off it), the positions of the fragments (a guess), or the operator's step.
enum class GridSource { kFileSystem, kInferred, kStep };
struct SplitGrid {
    ClusterGrid grid;
    GridSource source = GridSource::kStep;
};

// Where cluster boundaries can cut pages of the source: the grid of the file system of the
// region a page lies in; elsewhere one inferred from where fragments start, or else the
// operator's step counted from the page's own start.
class SplitGrids {
public:
    // Only the step; a step of 0 or less gives no cut at all. Converts from the step.
    SplitGrids(std::int64_t stepSectors = 0) : step_(stepSectors) {} // NOLINT(google-explicit-constructor)
    SplitGrids(std::int64_t stepSectors, SourceLayout layout, ClusterGrid inferred);

    SplitGrid At(SectorNumber pageStart) const;

private:
    std::int64_t step_ = 0;
    SourceLayout layout_;
    ClusterGrid inferred_;
};

// The grid the start sectors of fragments lie on where no file system tells: the largest power
// of two of sectors, up to a half page, that every start keeps to. Not known from fewer than
// four starts, which say too little.
ClusterGrid InferClusterGrid(std::span<const SectorNumber> fragmentStarts);

// The tail lengths, in sectors, at which a cluster boundary of `grid` can cut the page that
// begins at `pageStart`, shortest tail first. For a page with a checksum on an inferred grid,
// every other cut follows: the guess may be too coarse, and the checksum confirms only the
// true cut.
std::vector<std::int32_t> SplitTailLengths(const SplitGrid& grid, SectorNumber pageStart, bool checksumPage);

// The tails that the prefix of the next fragment offers for each length in `tailLengths`: its
// last sectors, which lie just before `nextStart`. None reaches in front of sector 0: a tail
// cannot lie before the start of the source.
std::vector<TailCandidate> PrefixTails(FragmentPrefixBytes prefix, SectorNumber nextStart,
                                       std::span<const std::int32_t> tailLengths);

// Reads the prefix of the fragment that starts at `fragmentStart`: the sectors in front of it
// that exist (none lies before sector 0 of the source), placed at the end of `prefix`, the rest
// zero. False when one of them cannot be read.
bool ReadFragmentPrefix(FragmentSectorReader& reader, SectorNumber fragmentStart,
                        std::span<std::uint8_t, kFragmentPrefixBytes> prefix);

// `page`, read at `pageStart`, completed from the prefix of the fragment that starts at
// `nextStart`, on the cluster grid of `pageStart`: the version chosen stays in `page`.
struct PrefixCompletion {
    bool prefixRead = false;
    std::optional<SplitChoice> choice;
};
PrefixCompletion CompleteFromPrefix(MutablePageBytes page, SectorNumber pageStart, SectorNumber nextStart,
                                    const SplitGrids& grids, FragmentSectorReader& reader);

// Where the last page of a fragment was read.
SectorNumber LastPageSector(const FragmentNumbers& fragment);

// Whether `page`, the last page of a fragment, read at `pageStart`, may have been cut by a
// cluster boundary and is not confirmed as read: only such a page is repaired or searched for.
bool MayBeSplit(const PageBuffer& page, SectorNumber pageStart, const SplitGrids& grids);

} // namespace vorthal
