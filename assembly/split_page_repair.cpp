/*
 * Repairs a page that a cluster boundary may have cut, keeping its head as read and trying tails
 * taken from other sectors. SplitGrids picks the cluster grid for a page, and SplitTailLengths
 * lists the tail lengths whose cut falls on that grid. ConfirmVersion judges a candidate page by
 * its checksum, by torn bits together with page structure, or by structure alone.
 * ChooseSplitVersion tries the page as read and then each tail in list order, writing the first
 * confirmed version into the page. CompleteFromPrefix runs this on the sectors just in front of
 * the next fragment.
 */
#include "assembly/split_page_repair.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "page/page_structure.h"
#include "page/page_verification.h"

namespace vorthal {
namespace {

// Fewer starts than this say too little about a grid.
constexpr std::size_t kStartsToInferGrid = 4;
// A cut needs a cluster smaller than a page: at most half of it.
constexpr std::int64_t kLargestCuttingCluster = kSectorsPerPage / 2;

std::uint8_t ProtectionOf(PageBytes page) {
    // The kind of protection is held in the low four bits of the verification flag byte.
    return page[kVerificationFlagOffset] & 0x0F;
}

} // namespace

SplitGrids::SplitGrids(std::int64_t stepSectors, SourceLayout layout, ClusterGrid inferred)
    : step_(stepSectors), layout_(std::move(layout)), inferred_(inferred) {}

SplitGrid SplitGrids::At(SectorNumber pageStart) const {
    // Precedence is the file-system layout, then the grid inferred from fragment starts, then the
    // step anchored at this page. A step of zero or less gives an unknown grid.
    if (const ClusterGrid grid = layout_.GridAt(pageStart); grid.Known()) return {grid, GridSource::kFileSystem};
    if (inferred_.Known()) return {inferred_, GridSource::kInferred};
    if (step_ <= 0) return {};
    return {{step_, pageStart}, GridSource::kStep};
}

ClusterGrid InferClusterGrid(std::span<const SectorNumber> fragmentStarts) {
    if (fragmentStarts.size() < kStartsToInferGrid) return {};
    const SectorNumber origin = fragmentStarts.front();
    std::int64_t common = 0;
    // Takes the GCD of each start's distance from the first start. For starts 100, 108, 124 and
    // 140 the distances are 0, 8, 24 and 40, so the GCD is 8.
    for (const SectorNumber start : fragmentStarts) common = std::gcd(common, start - origin);
    // All starts are equal, which says nothing about spacing.
    if (common == 0) return {};
    // The cluster is the largest power of two that divides the GCD, capped at
    // kLargestCuttingCluster. A GCD of 8 gives 8 when the cap is at least 8, and the grid is
    // anchored at the first start.
    std::int64_t cluster = 1;
    while (cluster < kLargestCuttingCluster && common % (cluster * 2) == 0) cluster *= 2;
    return {cluster, origin};
}

std::vector<std::int32_t> SplitTailLengths(const SplitGrid& grid, SectorNumber pageStart, bool checksumPage) {
    std::vector<std::int32_t> tails;
    if (!grid.grid.Known()) return tails;
    // A tail of t sectors means a cut at pageStart + kSectorsPerPage − t, so only lengths whose
    // cut lies on a grid boundary are listed, shortest first.
    for (std::int32_t tail = 1; tail < kSectorsPerPage; ++tail)
        if (grid.grid.IsBoundary(pageStart + kSectorsPerPage - tail)) tails.push_back(tail);
    // An inferred grid may be wrong. A checksum page can still be confirmed at any length, so the
    // off-grid lengths are added after the on-grid ones and are tried later.
    if (checksumPage && grid.source == GridSource::kInferred) {
        for (std::int32_t tail = 1; tail < kSectorsPerPage; ++tail)
            if (std::find(tails.begin(), tails.end(), tail) == tails.end()) tails.push_back(tail);
    }
    return tails;
}

bool HasPageChecksum(PageBytes page) {
    return ProtectionOf(page) == kChecksumVerification;
}

std::optional<SplitEvidence> ConfirmVersion(PageBytes version) {
    // Nothing was read there: no head to complete.
    if (std::all_of(version.begin(), version.end(), [](std::uint8_t b) { return b == 0; })) return SplitEvidence::kNone;
    switch (ProtectionOf(version)) {
    case kChecksumVerification:
        // For a checksum page the checksum alone decides; a failed checksum rejects the version.
        if (VerifyPage(version)) return SplitEvidence::kChecksum;
        return std::nullopt;
    case kTornPageVerification:
        // Two bits a sector pass for a wrong tail far too often on their own.
        if (VerifyPage(version) && CheckPageStructure(version) != StructureVerdict::kDisagrees &&
            !HoldsAnotherPageHeader(version))
            return SplitEvidence::kTornBitsAndStructure;
        return std::nullopt;
    default:
        // Without protection, the structure must agree outright; merely not disagreeing is not
        // enough.
        if (CheckPageStructure(version) == StructureVerdict::kAgrees && !HoldsAnotherPageHeader(version))
            return SplitEvidence::kStructure;
        return std::nullopt;
    }
}

std::optional<SplitChoice> ChooseSplitVersion(MutablePageBytes page, std::span<const TailCandidate> tails) {
    // A page confirmed as read, or read as all zeros, returns a choice with no tail sectors and
    // sector −1, and the page is left unchanged.
    if (const std::optional<SplitEvidence> asRead = ConfirmVersion(page)) return SplitChoice{0, -1, *asRead};
    std::array<std::uint8_t, kPageSize> version;
    for (const TailCandidate& tail : tails) {
        const std::size_t tailBytes = static_cast<std::size_t>(tail.sectors) * kSectorSize;
        if (tail.sectors <= 0 || tail.sectors >= kSectorsPerPage || tail.bytes.size() < tailBytes) continue;
        // The candidate is built in a separate buffer, so the page is overwritten only by a
        // confirmed version.
        std::copy(page.begin(), page.end() - static_cast<std::ptrdiff_t>(tailBytes), version.begin());
        std::copy_n(tail.bytes.begin(), tailBytes, version.end() - static_cast<std::ptrdiff_t>(tailBytes));
        if (const std::optional<SplitEvidence> evidence = ConfirmVersion(version)) {
            std::copy(version.begin(), version.end(), page.begin());
            // The first confirmed tail wins, so the order of `tails` sets the priority.
            return SplitChoice{tail.sectors, tail.sector, *evidence};
        }
    }
    return std::nullopt;
}

std::vector<TailCandidate> PrefixTails(FragmentPrefixBytes prefix, SectorNumber nextStart,
                                       std::span<const std::int32_t> tailLengths) {
    std::vector<TailCandidate> tails;
    for (const std::int32_t sectors : tailLengths) {
        // Skips tail lengths longer than the prefix or reaching before sector 0.
        if (sectors <= 0 || sectors > kFragmentPrefixSectors || sectors > nextStart) continue;
        const std::size_t bytes = static_cast<std::size_t>(sectors) * kSectorSize;
        // The tail is the last `sectors` sectors of the prefix, the ones that end at nextStart, so
        // it starts at sector nextStart − sectors.
        tails.push_back({sectors, prefix.last(bytes), nextStart - sectors});
    }
    return tails;
}

bool ReadFragmentPrefix(FragmentSectorReader& reader, SectorNumber fragmentStart,
                        std::span<std::uint8_t, kFragmentPrefixBytes> prefix) {
    // Zeroing first means that, for a fragment near sector 0, the part of the buffer not read
    // holds zeros.
    std::fill(prefix.begin(), prefix.end(), std::uint8_t{0});
    // A fragment starting at sector 3 has only 3 sectors before it. They are read into the end of
    // the buffer so the prefix still ends at the fragment start.
    const std::int64_t sectors = std::clamp<std::int64_t>(fragmentStart, 0, kFragmentPrefixSectors);
    std::uint8_t* const first = prefix.data() + (kFragmentPrefixSectors - sectors) * static_cast<std::int64_t>(kSectorSize);
    // A fragment at sector 0 has nothing before it and counts as read successfully.
    return sectors == 0 || reader.ReadFragmentSectors(fragmentStart, -sectors, static_cast<std::int32_t>(sectors), first);
}

PrefixCompletion CompleteFromPrefix(MutablePageBytes page, SectorNumber pageStart, SectorNumber nextStart,
                                    const SplitGrids& grids, FragmentSectorReader& reader) {
    const std::vector<std::int32_t> tailLengths =
        SplitTailLengths(grids.At(pageStart), pageStart, HasPageChecksum(page));
    std::array<std::uint8_t, kFragmentPrefixBytes> prefix{};
    // A failed prefix read returns the default completion, not the {true, ...} form used once the
    // prefix was read.
    if (!ReadFragmentPrefix(reader, nextStart, prefix))
        return {};
    return {true, ChooseSplitVersion(page, PrefixTails(prefix, nextStart, tailLengths))};
}

} // namespace vorthal
