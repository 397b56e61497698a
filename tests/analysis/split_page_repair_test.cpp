// The split-page repair: where a cluster boundary can cut a page, and which version of a cut
// page is taken. A version is taken only when the page's checksum, its torn bits with its own
// structure, or for an unprotected page its structure confirms it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/split_page_repair.h"
#include "page/page_verification.h"
#include "tests/fixtures/database_builder.h"

namespace vorthal {
namespace {

using fixtures::Page;
using fixtures::Protection;
using Prefix = std::array<std::uint8_t, kFragmentPrefixBytes>;

Page ProtectedDataPage(Protection protection, std::uint8_t tornPattern = 1) {
    Page page = fixtures::MakeDataPage({.pageNumber = 40, .objectId = 1234});
    fixtures::ProtectPage(page, protection, tornPattern);
    return page;
}

// A page of another object whose slot array points past where the rows of the pages above
// end: a tail taken from it cannot agree with their headers.
Page ForeignPage(Protection protection, std::uint8_t tornPattern = 1) {
    Page page = fixtures::MakeDataPage({.pageNumber = 77, .objectId = 555});
    fixtures::SetSlotOffset(page, 0, 8100);
    fixtures::ProtectPage(page, protection, tornPattern);
    return page;
}

// What the disk gives for a page cut after `headSectors`: as read, the head followed by the
// sectors that lay behind it (`foreign`'s); in front of the next fragment, the true tail at
// the end of the prefix.
struct SplitPage {
    Page asRead;
    Prefix prefix;
};

SplitPage Split(const Page& intact, const Page& foreign, int headSectors) {
    const auto head = static_cast<std::ptrdiff_t>(headSectors) * static_cast<std::ptrdiff_t>(kSectorSize);
    SplitPage split{intact, {}};
    std::copy(foreign.begin() + head, foreign.end(), split.asRead.begin() + head);
    std::fill(split.prefix.begin(), split.prefix.end(), std::uint8_t{0xA5});
    std::copy(intact.begin() + head, intact.end(), split.prefix.end() - (static_cast<std::ptrdiff_t>(kPageSize) - head));
    return split;
}

SplitGrid FileSystemGrid(std::int64_t clusterSectors, SectorNumber origin) {
    return {{clusterSectors, origin}, GridSource::kFileSystem};
}

TEST(SplitTailLengths, CutsOnlyWhereTheGridHasABoundaryInsideThePage) {
    using Tails = std::vector<std::int32_t>;
    std::vector<std::int32_t> everyCut(15);
    for (std::int32_t tail = 1; tail <= 15; ++tail) everyCut[static_cast<std::size_t>(tail - 1)] = tail;
    const struct {
        SplitGrid grid;
        SectorNumber pageStart;
        bool checksum;
        Tails tails;
    } cases[] = {
        {FileSystemGrid(8, 2048), 2048 + 800, false, {8}},
        {FileSystemGrid(8, 2048), 2048 + 804, false, {4, 12}}, // a page off the grid: two boundaries in it
        {FileSystemGrid(4, 0), 400, true, {4, 8, 12}},
        {FileSystemGrid(16, 0), 4096, true, {}},
        {FileSystemGrid(1, 0), 77, false, everyCut},
        {{}, 100, true, {}},
        // An inferred grid: a checksum page may be cut anywhere, the grid first.
        {{{8, 0}, GridSource::kInferred}, 800, true, {8, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}},
        {{{8, 0}, GridSource::kInferred}, 800, false, {8}},
        // The operator's step is taken at its word.
        {{{16, 800}, GridSource::kStep}, 800, true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitTailLengths(c.grid, c.pageStart, c.checksum), c.tails)
            << c.grid.grid.clusterSectors << " " << c.pageStart;
}

TEST(InferClusterGrid, LargestPowerOfTwoThatEveryStartKeepsToUpToHalfAPage) {
    const struct {
        std::vector<SectorNumber> starts;
        ClusterGrid grid;
    } cases[] = {
        {{1000, 2056, 3000, 8, 4096}, {8, 1000}},
        {{1004, 2060, 3004, 12}, {8, 1004}},
        {{1000, 2052, 3000, 8}, {4, 1000}},
        {{0, 64, 128, 1024, 4096}, {8, 0}}, // clusters of a page or more: a half page is enough
        {{100, 101, 102, 103}, {1, 100}},
        {{1000, 2056, 3000}, {}}, // too few starts
        {{512, 512, 512, 512}, {}}, // one place says nothing
    };
    for (const auto& c : cases) EXPECT_EQ(InferClusterGrid(c.starts), c.grid) << c.starts.size();
}

TEST(SplitGrids, FileSystemGridInsideItsRegionThenTheInferredOneThenTheStep) {
    SourceLayout layout;
    SourceRegion region;
    region.firstSector = 2048;
    region.sectorCount = 10000;
    region.grid = {8, 2048 + 64};
    layout.regions.push_back(region);
    const SplitGrids grids(1, layout, ClusterGrid{4, 2});
    EXPECT_EQ(grids.At(3000).grid, (ClusterGrid{8, 2112}));
    EXPECT_EQ(grids.At(3000).source, GridSource::kFileSystem);
    EXPECT_EQ(grids.At(20000).grid, (ClusterGrid{4, 2}));
    EXPECT_EQ(grids.At(20000).source, GridSource::kInferred);
    const SplitGrids stepOnly(8);
    EXPECT_EQ(stepOnly.At(1234).grid, (ClusterGrid{8, 1234}));
    EXPECT_EQ(stepOnly.At(1234).source, GridSource::kStep);
    EXPECT_FALSE(SplitGrids(0).At(1234).grid.Known());
}

TEST(ChooseSplitVersion, TakesTheTailThatThePageConfirmsAndSaysWhy) {
    const struct {
        const char* what;
        Page intact;
        Page foreign;
        SplitEvidence evidence;
    } cases[] = {
        {"checksum", ProtectedDataPage(Protection::kChecksum), ForeignPage(Protection::kChecksum),
         SplitEvidence::kChecksum},
        // The foreign half carries the same torn-bit pattern: the torn bits alone pass it.
        {"torn bits", ProtectedDataPage(Protection::kTornBits, 1), ForeignPage(Protection::kTornBits, 1),
         SplitEvidence::kTornBitsAndStructure},
        // Without protection the old trial kept the foreign half; the slot array tells.
        {"no protection", ProtectedDataPage(Protection::kNone), ForeignPage(Protection::kNone),
         SplitEvidence::kStructure},
    };
    for (const auto& c : cases) {
        SplitPage split = Split(c.intact, c.foreign, 8);
        const std::vector<std::int32_t> lengths{8};
        const std::vector<TailCandidate> tails = PrefixTails(split.prefix, 5000, lengths);
        const std::optional<SplitChoice> choice = ChooseSplitVersion(split.asRead, tails);
        ASSERT_TRUE(choice) << c.what;
        EXPECT_EQ(choice->tailSectors, 8) << c.what;
        EXPECT_EQ(choice->tailSector, 5000 - 8) << c.what;
        EXPECT_EQ(choice->evidence, c.evidence) << c.what;
        EXPECT_EQ(split.asRead, c.intact) << c.what;
    }
}

TEST(ChooseSplitVersion, RefusesAWrongTailThatPassesTheTornBitsButNotTheStructure) {
    const Page intact = ProtectedDataPage(Protection::kTornBits, 1);
    const Page foreign = ForeignPage(Protection::kTornBits, 1);
    // Only the foreign half is offered: the version passes the torn bits, which alone took it.
    Page wrong = intact;
    std::copy(foreign.begin() + 4096, foreign.end(), wrong.begin() + 4096);
    ASSERT_TRUE(VerifyPage(wrong));
    Prefix foreignPrefix;
    std::copy(foreign.end() - static_cast<std::ptrdiff_t>(kFragmentPrefixBytes), foreign.end(), foreignPrefix.begin());
    Page asRead = intact;
    std::fill(asRead.begin() + 4096, asRead.end(), std::uint8_t{0x3C});
    const Page before = asRead;
    const std::vector<std::int32_t> lengths{8};
    EXPECT_EQ(ChooseSplitVersion(asRead, PrefixTails(foreignPrefix, 700, lengths)), std::nullopt);
    EXPECT_EQ(asRead, before);
}

TEST(ChooseSplitVersion, KeepsThePageAsReadWhenItIsConfirmedOrNothingIs) {
    // Confirmed as read: no tail is tried, whatever the prefix holds.
    Page whole = ProtectedDataPage(Protection::kChecksum);
    Prefix noise;
    noise.fill(0x11);
    const std::vector<std::int32_t> lengths{8, 4};
    const std::optional<SplitChoice> asRead = ChooseSplitVersion(whole, PrefixTails(noise, 100, lengths));
    ASSERT_TRUE(asRead);
    EXPECT_EQ(asRead->tailSectors, 0);
    EXPECT_EQ(asRead->evidence, SplitEvidence::kChecksum);
    // Nothing confirms: the page stays exactly as read.
    SplitPage split = Split(ProtectedDataPage(Protection::kChecksum), ForeignPage(Protection::kChecksum), 8);
    const Page before = split.asRead;
    EXPECT_EQ(ChooseSplitVersion(split.asRead, PrefixTails(noise, 100, lengths)), std::nullopt);
    EXPECT_EQ(split.asRead, before);
    // A zero page (nothing was read) has no head to complete.
    Page zero{};
    EXPECT_EQ(ChooseSplitVersion(zero, PrefixTails(split.prefix, 100, lengths))->tailSectors, 0);
}

TEST(ChooseSplitVersion, ANextPageHeaderInsideTheTailMeansTheTailIsForeign) {
    // An unprotected page whose half as read is the start of the next page of its file, whose
    // bytes happen to give the same slot array.
    const Page intact = ProtectedDataPage(Protection::kNone);
    Page next = fixtures::MakeDataPage({.pageNumber = 41, .objectId = 1234});
    fixtures::ProtectPage(next, Protection::kNone);
    Page asRead = intact;
    std::copy(next.begin(), next.begin() + 4096, asRead.begin() + 4096);
    std::copy(intact.end() - 512, intact.end(), asRead.end() - 512);
    EXPECT_FALSE(ConfirmVersion(asRead));
    EXPECT_TRUE(ConfirmVersion(intact));
}

} // namespace
} // namespace vorthal
