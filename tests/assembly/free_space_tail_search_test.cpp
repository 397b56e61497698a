// The tail of a split checksum page far from its head, in the volume's unallocated clusters:
// found by the build's last pass and put in place in an output already written past the page;
// not taken from a cluster in use, nor beyond the pass's budget, nor from a place whose bytes
// give the right checksum but rows that disagree with the head.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "assembly/mdf_builder.h"
#include "assembly/tail_search.h"
#include "base/bytes.h"
#include "tests/assembly/chain_disk.h"
#include "tests/fixtures/recording_observer.h"

namespace vorthal {
namespace {

using fixtures::ChainDisk;
using fixtures::ReadFileBytes;
using fixtures::TempFolder;

constexpr std::int32_t kPages = 600; // more than the writer holds: page 99 is on disk when the pass ends
constexpr SectorNumber kPage99 = 1000 + 99 * kSectorsPerPage;
constexpr SectorNumber kNext = 5000;
constexpr SectorNumber kFarTail = 30000; // 27,000 sectors past the head, far beyond the near search

class FreeSpaceTailSearchTest : public ::testing::Test {
  protected:
    FreeSpaceTailSearchTest() : disk(kPages, 40000) {
        rows = {disk.Place(0, 100, 1000), disk.Place(100, kPages, kNext)};
        disk.reader.Put(kPage99 + 8,
                        std::vector<std::uint8_t>(8 * kSectorSize, 0x6B)); // foreign bytes behind the head
        disk.reader.Put(kFarTail, OwnTail());
    }

    static FreeSpaceScope Scope(SectorInUse inUse = {}, std::int64_t budget = kFreeSpaceSearchBudget,
                                SourceLayout layout = {}) {
        FreeSpaceScope scope;
        scope.layout = std::move(layout);
        scope.sourceSectors = 40000;
        scope.inUse = std::move(inUse);
        scope.sectorBudget = budget;
        return scope;
    }

    std::span<const std::uint8_t> OwnTail() const { return disk.FilePages(99, 100).subspan(8 * kSectorSize); }

    MdfBuildResult Build(const FreeSpaceScope& scope) {
        TailSearch search(
            [this](std::int32_t count, std::uint8_t* destination, SectorNumber first) {
                return disk.reader.ReadFragmentSectors(first, 0, count, destination);
            },
            FragmentCoverage({{1000, kPage99 + 8}, {kNext, kNext + (kPages - 100) * kSectorsPerPage}}));
        search.SearchFreeSpaceToo(scope);
        const MdfBuildInput input{rows, "x.mdf", kPages, 8, {}, &search};
        return BuildMdf(input, disk.reader, observer,
                        [this](const std::string&) { return folder / "out.mdf"; });
    }

    static ProvenanceRun Page99(const MdfBuildResult& result) {
        for (const ProvenanceRun& run : result.provenance.Runs())
            if (run.firstPage <= 99 && 99 < run.firstPage + run.pageCount)
                return run;
        return {};
    }

    bool OutputIsTheFile() const { return ReadFileBytes(folder / "out.mdf") == disk.File(); }

    ChainDisk disk;
    std::vector<FragmentNumbers> rows;
    fixtures::RecordingObserver observer;
    TempFolder folder;
};

TEST_F(FreeSpaceTailSearchTest, AFarTailInAFreeClusterCompletesThePageWrittenBefore) {
    const MdfBuildResult result = Build(Scope());
    ASSERT_TRUE(result.Succeeded()) << result.error;
    EXPECT_EQ(Page99(result), (ProvenanceRun{.firstPage = 99,
                                             .pageCount = 1,
                                             .origin = PageOrigin::kFoundElsewhere,
                                             .sourceSector = kPage99,
                                             .tailSector = kFarTail,
                                             .tailSectors = 8,
                                             .evidence = SplitEvidence::kChecksum}));
    EXPECT_EQ(result.provenance.Count(PageOrigin::kCopied), kPages - 1);
    EXPECT_EQ(result.splitPagesRepaired, 1);
    EXPECT_TRUE(OutputIsTheFile());
    const std::vector<std::string>& log = observer.Log(LogPane::Assembly);
    EXPECT_NE(std::find(log.begin(), log.end(), "在未分配簇中查找拆分页尾部: 1 页"), log.end());
}

// The pass reads a window in one request; a bad sector makes it read that window again in
// pieces, so the tail 200 sectors away is still found.
TEST_F(FreeSpaceTailSearchTest, ABadSectorNearTheTailCostsOnlyItsOwnPiece) {
    disk.reader.FailSector(kFarTail + 200);
    const MdfBuildResult result = Build(Scope());
    ASSERT_TRUE(result.Succeeded()) << result.error;
    EXPECT_EQ(Page99(result).tailSector, kFarTail);
    EXPECT_TRUE(OutputIsTheFile());
}

// A cluster the file system uses, or one beyond what the pass may read, gives nothing.
TEST_F(FreeSpaceTailSearchTest, ClustersInUseAndPlacesBeyondTheBudgetAreNotSearched) {
    struct Case {
        const char* name;
        SectorInUse inUse;
        std::int64_t budget;
        SourceLayout layout;
        bool stopsAtBudget;
    };
    const auto tailCluster = [](SectorNumber s) { return s >= kFarTail && s < kFarTail + 8; };
    // A volume of 4 KiB clusters over the whole source: the map is asked once per cluster.
    SourceRegion region;
    region.sectorCount = 40000;
    region.grid = ClusterGrid{8, 0};
    SourceLayout volume;
    volume.regions = {region};
    const std::vector<Case> cases = {
        {"tail cluster in use", tailCluster, kFreeSpaceSearchBudget, {}, false},
        {"tail cluster of the volume in use", tailCluster, kFreeSpaceSearchBudget, volume, false},
        {"budget spent nearer the head", {}, 8192, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer.Log(LogPane::Assembly).clear();
        const MdfBuildResult result = Build(Scope(c.inUse, c.budget, c.layout));
        ASSERT_TRUE(result.Succeeded()) << result.error;
        EXPECT_EQ(Page99(result).origin, PageOrigin::kUnconfirmed);
        EXPECT_FALSE(OutputIsTheFile());
        const std::string& last =
            observer.Log(LogPane::Assembly).at(observer.Log(LogPane::Assembly).size() - 3);
        EXPECT_EQ(last.find("已达读取上限") != std::string::npos, c.stopsAtBudget) << last;
    }
}

// The same tail, nearer the head, with its slot array changed and the change undone for the
// checksum in another word of the sector: the checksum verifies, the rows do not.
TEST_F(FreeSpaceTailSearchTest, AChecksumMatchWhoseRowsDisagreeIsPassedOver) {
    std::vector<std::uint8_t> forged(OwnTail().begin(), OwnTail().end());
    const std::size_t lastWord = forged.size() - 4;
    const std::size_t lastSectorStart = forged.size() - kSectorSize;
    StoreLE32(forged.data() + lastWord, LoadLE32(forged.data() + lastWord) ^ 0x7F7F0000u);
    StoreLE32(forged.data() + lastSectorStart, LoadLE32(forged.data() + lastSectorStart) ^ 0x7F7F0000u);
    disk.reader.Put(20000, forged);

    const MdfBuildResult result = Build(Scope());
    EXPECT_EQ(Page99(result).tailSector, kFarTail);
    EXPECT_TRUE(OutputIsTheFile());
}

// One pass for pages cut on different grids: each tail is found at its own place and of its own
// length, also where a page starts off its grid (a grid three sectors off cuts a page at 5 and
// 13 sectors from its end).
TEST(FreeSpaceTailPass, PagesOnDifferentGridsEachGetTheirOwnTail) {
    struct Case {
        std::int32_t page;
        SectorNumber headAt;
        ClusterGrid grid;
        std::int32_t tail;
        SectorNumber tailAt;
    };
    const std::vector<Case> cases = {
        {99, 1000, {8, 0}, 8, 30000},
        {120, 3000, {8, 3}, 5, 20003},
        {130, 5000, {8, 3}, 13, 36003},
    };
    fixtures::ChainDisk disk(600, 40000);
    std::vector<PendingSplitPage> pages;
    for (const Case& c : cases) {
        const std::span<const std::uint8_t> own = disk.FilePages(c.page, c.page + 1);
        const std::size_t head = own.size() - static_cast<std::size_t>(c.tail) * kSectorSize;
        disk.reader.Put(c.tailAt, own.subspan(head));
        PendingSplitPage pending{
            .pageNumber = c.page, .pageStart = c.headAt, .grid = {c.grid, GridSource::kFileSystem}};
        std::copy(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(head), pending.page.begin());
        std::fill(pending.page.begin() + static_cast<std::ptrdiff_t>(head), pending.page.end(),
                  std::uint8_t{0x6B});
        pages.push_back(pending);
    }
    FreeSpaceScope scope;
    scope.sourceSectors = 40000;
    const FreeSpaceSearchOutcome outcome =
        FindTailsInFreeSpace(pages,
                             [&disk](std::int32_t count, std::uint8_t* destination, SectorNumber first) {
                                 return disk.reader.ReadFragmentSectors(first, 0, count, destination);
                             },
                             FragmentCoverage(), scope, {});
    ASSERT_EQ(outcome.found.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].page);
        ASSERT_TRUE(outcome.found[i].has_value());
        EXPECT_EQ(outcome.found[i]->tailSectors, cases[i].tail);
        EXPECT_EQ(outcome.found[i]->tailSector, cases[i].tailAt);
        const std::span<const std::uint8_t> own = disk.FilePages(cases[i].page, cases[i].page + 1);
        EXPECT_TRUE(std::equal(own.begin(), own.end(), pages[i].page.begin()));
    }
}

TEST(PageProvenanceRevision, APageInsideARunOfCopiesSplitsIt) {
    PageProvenance provenance;
    provenance.Append({.firstPage = 0, .pageCount = 10, .origin = PageOrigin::kCopied, .sourceSector = 1000});
    provenance.RevisePage({.firstPage = 4,
                           .origin = PageOrigin::kFoundElsewhere,
                           .sourceSector = 1064,
                           .tailSector = 9000,
                           .tailSectors = 8,
                           .evidence = SplitEvidence::kChecksum});
    const std::vector<ProvenanceRun> expected = {
        {.firstPage = 0, .pageCount = 4, .origin = PageOrigin::kCopied, .sourceSector = 1000},
        {.firstPage = 4,
         .pageCount = 1,
         .origin = PageOrigin::kFoundElsewhere,
         .sourceSector = 1064,
         .tailSector = 9000,
         .tailSectors = 8,
         .evidence = SplitEvidence::kChecksum},
        {.firstPage = 5, .pageCount = 5, .origin = PageOrigin::kCopied, .sourceSector = 1080},
    };
    EXPECT_EQ(provenance.Runs(), expected);
    EXPECT_EQ(provenance.Count(PageOrigin::kCopied), 9);
    EXPECT_EQ(provenance.Count(PageOrigin::kFoundElsewhere), 1);
}

} // namespace
} // namespace vorthal
