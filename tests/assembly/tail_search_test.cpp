// The tail of a split page that does not lie in front of the next fragment: found in sectors no
// fragment covers, where the missing pages put it or near the head, and taken only when the
// page is confirmed; a torn-bit page takes none when two places would do.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assembly/mdf_builder.h"
#include "tests/assembly/chain_disk.h"
#include "tests/fixtures/recording_observer.h"

namespace vorthal {
namespace {

using fixtures::ChainDisk;
using fixtures::ReadFileBytes;
using fixtures::TempFolder;

constexpr SectorNumber kPage99 = 1000 + 99 * kSectorsPerPage;

// The first 8 sectors of page 99 end the first fragment; the rest of it lies where a test puts
// it, not in front of the next fragment.
class TailSearchTest : public ::testing::Test {
protected:
    explicit TailSearchTest(fixtures::Protection protection = fixtures::Protection::kChecksum)
        : disk(600, 40000, protection) {}

    FragmentNumbers FirstRowWithTailAt(SectorNumber tailSector) {
        const FragmentNumbers row = disk.Place(0, 100, 1000);
        disk.reader.Put(kPage99 + 8, std::vector<std::uint8_t>(8 * kSectorSize, 0x6B)); // foreign bytes behind the head
        disk.reader.Put(tailSector, disk.FilePages(99, 100).subspan(8 * kSectorSize));
        return row;
    }

    MdfBuildResult Build(const std::vector<FragmentNumbers>& rows, const FragmentCoverage& coverage) {
        const TailSearch search(
            [this](std::int32_t count, std::uint8_t* destination, SectorNumber first) {
                return disk.reader.ReadFragmentSectors(first, 0, count, destination);
            },
            coverage);
        const MdfBuildInput input{rows, "x.mdf", 300, 8, {}, &search};
        return BuildMdf(input, disk.reader, observer, [this](const std::string&) { return folder / "out.mdf"; });
    }

    ProvenanceRun Page99(const MdfBuildResult& result) const {
        for (const ProvenanceRun& run : result.provenance.Runs())
            if (run.firstPage <= 99 && 99 < run.firstPage + run.pageCount) return run;
        return {};
    }

    bool Page99Intact() const {
        const std::vector<std::uint8_t> output = ReadFileBytes(folder / "out.mdf");
        return std::equal(output.begin() + 99 * kPageSize, output.begin() + 100 * kPageSize,
                          disk.FilePages(99, 100).begin());
    }

    ChainDisk disk;
    fixtures::RecordingObserver observer;
    TempFolder folder;
};

TEST_F(TailSearchTest, ATailInAClusterNoFragmentCoversIsFoundNearTheHead) {
    const SectorNumber tail = kPage99 + 16 + 40; // five clusters past the foreign one
    const std::vector rows{FirstRowWithTailAt(tail), disk.Place(100, 300, 9000)};
    const MdfBuildResult result = Build(rows, FragmentCoverage({{1000, kPage99 + 8}, {9000, 9000 + 200 * 16}}));
    ASSERT_TRUE(result.Succeeded()) << result.error;
    EXPECT_EQ(Page99(result), (ProvenanceRun{.firstPage = 99, .pageCount = 1, .origin = PageOrigin::kFoundElsewhere,
                                             .sourceSector = kPage99, .tailSector = tail, .tailSectors = 8,
                                             .evidence = SplitEvidence::kChecksum}));
    EXPECT_TRUE(Page99Intact());
}

TEST_F(TailSearchTest, SectorsThatAFragmentHoldsAreNoTail) {
    const SectorNumber tail = kPage99 + 16 + 40;
    const std::vector rows{FirstRowWithTailAt(tail), disk.Place(100, 300, 9000)};
    const MdfBuildResult result = Build(rows, FragmentCoverage({{1000, kPage99 + 8}, {tail - 8, tail + 64}}));
    ASSERT_TRUE(result.Succeeded()) << result.error;
    EXPECT_EQ(Page99(result).origin, PageOrigin::kUnconfirmed);
    EXPECT_FALSE(Page99Intact());
}

// Pages 100 to 104 are empty pages that no fragment line records; the tail lies in front of
// them, in the extent of the fragment that begins with page 105.
TEST_F(TailSearchTest, ATailInFrontOfMissingPagesIsWhereTheyPutIt) {
    const SectorNumber next = 20000;
    const SectorNumber tail = next - 5 * kSectorsPerPage - 8;
    const std::vector rows{FirstRowWithTailAt(tail), disk.Place(105, 300, next)};
    const MdfBuildResult result = Build(rows, FragmentCoverage({{1000, kPage99 + 8}, {next, next + 195 * 16}}));
    ASSERT_TRUE(result.Succeeded()) << result.error;
    EXPECT_EQ(Page99(result).origin, PageOrigin::kFoundElsewhere);
    EXPECT_EQ(Page99(result).tailSector, tail);
    EXPECT_TRUE(Page99Intact());
    EXPECT_EQ(result.provenance.Count(PageOrigin::kZeroUnknown), 5);
}

class TornTailSearchTest : public TailSearchTest {
protected:
    TornTailSearchTest() : TailSearchTest(fixtures::Protection::kTornBits) {}
};

TEST_F(TornTailSearchTest, OnePlaceIsTakenTwoPlacesAreNot) {
    const SectorNumber tail = kPage99 + 16 + 40;
    const std::vector rows{FirstRowWithTailAt(tail), disk.Place(100, 300, 9000)};
    const FragmentCoverage coverage({{1000, kPage99 + 8}, {9000, 9000 + 200 * 16}});
    MdfBuildResult result = Build(rows, coverage);
    EXPECT_EQ(Page99(result).origin, PageOrigin::kFoundElsewhere);
    EXPECT_EQ(Page99(result).evidence, SplitEvidence::kTornBitsAndStructure);
    EXPECT_TRUE(Page99Intact());

    // The same tail a second time close by: torn bits and structure cannot tell which is its own.
    disk.reader.Put(tail + 64, disk.FilePages(99, 100).subspan(8 * kSectorSize));
    result = Build(rows, coverage);
    EXPECT_EQ(Page99(result).origin, PageOrigin::kUnconfirmed);
}

} // namespace
} // namespace vorthal
