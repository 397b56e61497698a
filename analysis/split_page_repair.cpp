/*
 * Finds where a cluster boundary can cut a page and completes the page from the sectors in front
 * of the next fragment. SplitGrids::At picks the grid for a page start, and SplitTailLengths turns
 * that grid into cut lengths. ReadFragmentPrefix fills a buffer with the sectors before the next
 * fragment, and PrefixTails slices candidate tails from it. ChooseSplitVersion then keeps the
 * confirmed version, and CompleteFromPrefix runs these steps in that order.
 */
#include "analysis/split_page_repair.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace vorthal {
namespace {

// Fewer starts than this say too little about a grid.
constexpr std::size_t kStartsToInferGrid = 4;
// A cut needs a cluster smaller than a page: at most half of it.
constexpr std::int64_t kLargestCuttingCluster = kSectorsPerPage / 2;

} // namespace

SplitGrids::SplitGrids(std::int64_t stepSectors, SourceLayout layout, ClusterGrid inferred)
    : step_(stepSectors), layout_(std::move(layout)), inferred_(inferred) {}

SplitGrid SplitGrids::At(SectorNumber pageStart) const {
    // The file-system grid comes first, then the inferred one, then the step counted from the page
    // itself; a step of 0 or less gives an unknown grid and so no cut.
    if (const ClusterGrid grid = layout_.GridAt(pageStart); grid.Known()) return {grid, GridSource::kFileSystem};
    if (inferred_.Known()) return {inferred_, GridSource::kInferred};
    if (step_ <= 0) return {};
    return {{step_, pageStart}, GridSource::kStep};
}

ClusterGrid InferClusterGrid(std::span<const SectorNumber> fragmentStarts) {
    if (fragmentStarts.size() < kStartsToInferGrid) return {};
    const SectorNumber origin = fragmentStarts.front();
    std::int64_t common = 0;
    // Starts 100, 108, 116 and 132 give differences 0, 8, 16 and 32 and a gcd of 8, and the
    // cluster then doubles 1, 2, 4, 8 while it stays under the half-page cap. When all starts are
    // equal, the gcd stays 0 and no grid is known.
    for (const SectorNumber start : fragmentStarts) common = std::gcd(common, start - origin);
    if (common == 0) return {};
    std::int64_t cluster = 1;
    while (cluster < kLargestCuttingCluster && common % (cluster * 2) == 0) cluster *= 2;
    return {cluster, origin};
}

std::vector<std::int32_t> SplitTailLengths(const SplitGrid& grid, SectorNumber pageStart, bool checksumPage) {
    std::vector<std::int32_t> tails;
    if (!grid.grid.Known()) return tails;
    for (std::int32_t tail = 1; tail < kSectorsPerPage; ++tail)
        if (grid.grid.IsBoundary(pageStart + kSectorsPerPage - tail)) tails.push_back(tail);
    if (checksumPage && grid.source == GridSource::kInferred) {
        for (std::int32_t tail = 1; tail < kSectorsPerPage; ++tail)
            if (std::find(tails.begin(), tails.end(), tail) == tails.end()) tails.push_back(tail);
    }
    return tails;
}

std::vector<TailCandidate> PrefixTails(FragmentPrefixBytes prefix, SectorNumber nextStart,
                                       std::span<const std::int32_t> tailLengths) {
    std::vector<TailCandidate> tails;
    for (const std::int32_t sectors : tailLengths) {
        // Skips lengths the prefix cannot hold and tails that would begin before sector 0, such as
        // 3 sectors when nextStart is 2.
        if (sectors <= 0 || sectors > kFragmentPrefixSectors || sectors > nextStart) continue;
        const std::size_t bytes = static_cast<std::size_t>(sectors) * kSectorSize;
        tails.push_back({sectors, prefix.last(bytes), nextStart - sectors});
    }
    return tails;
}

bool ReadFragmentPrefix(FragmentSectorReader& reader, SectorNumber fragmentStart,
                        std::span<std::uint8_t, kFragmentPrefixBytes> prefix) {
    std::fill(prefix.begin(), prefix.end(), std::uint8_t{0});
    // Only sectors that exist are read: fragmentStart 3 reads 3 sectors into the buffer's end and
    // leaves its front zero, and 0 or less reads none and succeeds.
    const std::int64_t sectors = std::clamp<std::int64_t>(fragmentStart, 0, kFragmentPrefixSectors);
    std::uint8_t* const first = prefix.data() + (kFragmentPrefixSectors - sectors) * static_cast<std::int64_t>(kSectorSize);
    return sectors == 0 || reader.ReadFragmentSectors(fragmentStart, -sectors, static_cast<std::int32_t>(sectors), first);
}

PrefixCompletion CompleteFromPrefix(MutablePageBytes page, SectorNumber pageStart, SectorNumber nextStart,
                                    const SplitGrids& grids, FragmentSectorReader& reader) {
    const std::vector<std::int32_t> tailLengths =
        SplitTailLengths(grids.At(pageStart), pageStart, HasPageChecksum(page));
    std::array<std::uint8_t, kFragmentPrefixBytes> prefix{};
    if (!ReadFragmentPrefix(reader, nextStart, prefix))
        return {};
    return {true, ChooseSplitVersion(page, PrefixTails(prefix, nextStart, tailLengths))};
}

bool MayBeSplit(const PageBuffer& page, SectorNumber pageStart, const SplitGrids& grids) {
    return !SplitTailLengths(grids.At(pageStart), pageStart, HasPageChecksum(page)).empty() &&
           !ConfirmVersion(page);
}

SectorNumber LastPageSector(const FragmentNumbers& fragment) {
    return fragment.startSector + (fragment.Pages() - 1) * kSectorsPerPage;
}

} // namespace vorthal
