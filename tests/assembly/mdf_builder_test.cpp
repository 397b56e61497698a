// The MDF builder: pages at their offsets, gaps and the tail as zero pages, the split page at a
// joint repaired, unreadable pages as zeros, and no failed output reported as built.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/page_map.h"
#include "assembly/mdf_builder.h"
#include "tests/assembly/chain_disk.h"
#include "tests/fixtures/recording_observer.h"

namespace vorthal {
namespace {

using fixtures::ChainDisk;
using fixtures::IsZero;
using fixtures::ReadFileBytes;
using fixtures::RecordingObserver;
using fixtures::TempFolder;
using Status = MdfBuildResult::Status;

class MdfBuilderTest : public ::testing::Test {
protected:
    // Wraps BuildMdf with a fixed source path, "C:\\Data\\fixture.mdf". The name callback records
    // every name the builder proposes and answers with `path`. Tests can therefore check which
    // name was proposed, and whether the builder got as far as asking at all.
    MdfBuildResult Build(const std::vector<FragmentNumbers>& rows, std::int32_t sizePages, int sectorsPerCluster,
                         const std::string& path, const AllocationOf& allocationOf = {}) {
        const MdfBuildInput input{rows, "C:\\Data\\fixture.mdf", sizePages, sectorsPerCluster, allocationOf};
        return BuildMdf(input, disk.reader, observer, [&](const std::string& proposed) -> std::optional<std::string> {
            proposedNames.push_back(proposed);
            return path;
        });
    }
    // The offset is the page number times kPageSize, so page 70 starts at 70 * kPageSize bytes
    // into the output.
    std::span<const std::uint8_t> OutputPage(const std::vector<std::uint8_t>& output, std::int32_t page) {
        return std::span(output).subspan(static_cast<std::size_t>(page) * kPageSize, kPageSize);
    }
    // Keeps only the text of each message the observer received, so tests can compare wording
    // alone.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& m : observer.messages) texts.push_back(m.text);
        return texts;
    }

    ChainDisk disk;
    RecordingObserver observer;
    TempFolder folder;
    // Names handed to the dialog callback, in call order. It stays empty when the builder stops
    // before asking for an output name.
    std::vector<std::string> proposedNames;
};

// The proposed name is the text after the last backslash. With no backslash it is the whole
// string, and with a trailing backslash it is empty.
TEST(ProposedOutputName, PartAfterTheLastBackslash) {
    EXPECT_EQ(ProposedOutputName("c:\\noname.mdf"), "noname.mdf");
    EXPECT_EQ(ProposedOutputName("D:\\SQL\\Data\\shop_data.mdf"), "shop_data.mdf");
    EXPECT_EQ(ProposedOutputName("plain.mdf"), "plain.mdf");
    EXPECT_EQ(ProposedOutputName("c:\\dir\\"), "");
}

// A first row that starts at page 1 gives kNotStarted. No name is proposed and no file is created,
// and the "earlier" entry planted in the assembly log is gone afterwards.
TEST_F(MdfBuilderTest, FirstRowNotAtPageZeroBuildsNothing) {
    observer.Log(LogPane::Assembly) = {"earlier"};
    const MdfBuildResult result = Build({disk.Place(1, 100, 1000)}, 256, 8, folder / "out.mdf");
    EXPECT_EQ(result.status, Status::kNotStarted);
    EXPECT_TRUE(proposedNames.empty());
    EXPECT_TRUE(observer.Log(LogPane::Assembly).empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "out.mdf"));
}

// The rows cover pages 0-99 and 150-199, so 150 pages are copied. The gap 100-149 (50 pages) and
// the tail 200-255 (56 pages) are zero-filled, 106 in all. With no allocation function, the log
// counts them under allocation unknown. The gauge is only expected at 0 and 100 here.
TEST_F(MdfBuilderTest, GapsAndTheTailBecomeZeroPages) {
    const std::vector rows{disk.Place(0, 100, 1000), disk.Place(150, 200, 5000)};
    const MdfBuildResult result = Build(rows, 256, 8, folder / "out.mdf");
    ASSERT_EQ(result.status, Status::kBuilt) << result.error;
    EXPECT_EQ(proposedNames, std::vector<std::string>{"fixture.mdf"});
    EXPECT_EQ(result.pagesCopied, 150);
    EXPECT_EQ(result.pagesZeroFilled, 106);
    EXPECT_EQ(result.pagesUnreadable, 0);
    EXPECT_EQ(result.pagesWritten, 256);
    const std::vector<std::uint8_t> output = ReadFileBytes(folder / "out.mdf");
    ASSERT_EQ(output.size(), 256 * kPageSize);
    for (std::int32_t page = 0; page < 256; ++page) {
        const bool copied = page < 100 || (page >= 150 && page < 200);
        if (copied) {
            EXPECT_TRUE(std::ranges::equal(OutputPage(output, page), disk.FilePages(page, page + 1))) << page;
        } else {
            EXPECT_TRUE(IsZero(OutputPage(output, page))) << page;
        }
    }
    EXPECT_EQ(observer.Log(LogPane::Assembly),
              (std::vector<std::string>{"组合完毕", "页面来源(PAGES): 复制 150, 接缝修复 0, 他处取回 0, 补零(已分配,数据丢失) 0, "
                                                    "补零(空闲) 0, 补零(分配未知) 106, 未经确认 0, 不可读 0"}));
    EXPECT_EQ(observer.gauge, (std::vector<int>{0, 100}));
}

// Every page written is accounted for: copies by the sector they came from, the repaired joint
// page with where its tail lay, zero pages by what the allocation pages say of them.
TEST_F(MdfBuilderTest, ProvenanceOfEveryPage) {
    // Page 99's head lies at 1000 + 99 * 16 and holds 8 sectors. Its other 8 sectors sit just
    // before the second fragment, at 9000 - 8, which is why the repaired run names that
    // tailSector.
    const std::vector rows{disk.PlaceSplit(0, 100, 1000, 8, 9000), disk.Place(100, 150, 9000),
                           disk.Place(160, 200, 20000)};
    // Pages 150-154 are allocated, other pages below 210 are free, and the rest are not learned.
    // So the gap 150-159 splits into 5 zero-allocated and 5 zero-free pages. Pages 200-209 add 10
    // more free pages (15 free in the log), and pages 210-255 give 46 unknown.
    const AllocationOf allocation = [](std::int64_t page) -> std::uint8_t {
        if (page >= 150 && page < 155) return kPageAllocated;
        return page < 210 ? kPageFree : kNotLearned;
    };
    const MdfBuildResult result = Build(rows, 256, 8, folder / "out.mdf", allocation);
    ASSERT_EQ(result.status, Status::kBuilt) << result.error;
    const std::vector<ProvenanceRun> expected{
        {.firstPage = 0, .pageCount = 99, .origin = PageOrigin::kCopied, .sourceSector = 1000},
        {.firstPage = 99, .pageCount = 1, .origin = PageOrigin::kRepairedAtJoint, .sourceSector = 1000 + 99 * 16,
         .tailSector = 9000 - 8, .tailSectors = 8, .evidence = SplitEvidence::kChecksum},
        {.firstPage = 100, .pageCount = 50, .origin = PageOrigin::kCopied, .sourceSector = 9000},
        {.firstPage = 150, .pageCount = 5, .origin = PageOrigin::kZeroAllocated},
        {.firstPage = 155, .pageCount = 5, .origin = PageOrigin::kZeroFree},
        {.firstPage = 160, .pageCount = 40, .origin = PageOrigin::kCopied, .sourceSector = 20000},
        {.firstPage = 200, .pageCount = 10, .origin = PageOrigin::kZeroFree},
        {.firstPage = 210, .pageCount = 46, .origin = PageOrigin::kZeroUnknown},
    };
    EXPECT_EQ(result.provenance.Runs(), expected);
    // Copied runs are 99 + 50 + 40 = 189 pages. The repaired page 99 is counted as
    // kRepairedAtJoint, not as a copy.
    EXPECT_EQ(result.provenance.Count(PageOrigin::kCopied), 189);
    EXPECT_EQ(result.provenance.Pages(), 256);
    EXPECT_EQ(observer.Log(LogPane::Assembly).back(),
              "页面来源(PAGES): 复制 189, 接缝修复 1, 他处取回 0, 补零(已分配,数据丢失) 5, 补零(空闲) 15, "
              "补零(分配未知) 46, 未经确认 0, 不可读 0");
}

// Page 99 is cut after `headSectors` sectors: its tail lies before the second fragment.
TEST_F(MdfBuilderTest, SplitPageAtAJointIsRepairedBelowSixteenSectorsPerCluster) {
    // Each head length is a whole number of clusters short of the page: 8 with 8-sector clusters,
    // 5 with 1, 12 with 4. Repair is expected for cluster sizes 8, 1 and 4, and not for 16, 0 or
    // -1. In every case pages 98 and 100 must come through intact.
    const struct {
        int sectorsPerCluster;
        int headSectors;
        bool repaired;
    } cases[] = {{8, 8, true}, {1, 5, true}, {4, 12, true}, {16, 8, false}, {0, 8, false}, {-1, 8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sectorsPerCluster);
        // A fresh ChainDisk for each case, so sectors placed for one cluster size do not show up
        // in the next case.
        ChainDisk split;
        const std::vector rows{split.PlaceSplit(0, 100, 1000, c.headSectors, 9000), split.Place(100, 200, 9000)};
        const MdfBuildResult result = BuildMdf({rows, "c:\\noname.mdf", 200, c.sectorsPerCluster, {}}, split.reader,
                                               observer, [&](const std::string&) { return folder / "out.mdf"; });
        ASSERT_EQ(result.status, Status::kBuilt) << result.error;
        EXPECT_EQ(result.splitPagesRepaired, c.repaired ? 1 : 0);
        const std::vector<std::uint8_t> output = ReadFileBytes(folder / "out.mdf");
        ASSERT_EQ(output.size(), 200 * kPageSize);
        EXPECT_EQ(std::ranges::equal(OutputPage(output, 99), split.FilePages(99, 100)), c.repaired);
        EXPECT_TRUE(std::ranges::equal(OutputPage(output, 98), split.FilePages(98, 99)));
        EXPECT_TRUE(std::ranges::equal(OutputPage(output, 100), split.FilePages(100, 101)));
    }
}

// 512 pages fill the write buffer exactly; the joint page must still be replaceable.
TEST_F(MdfBuilderTest, RepairWorksWhenTheJointPageEndsAFullBuffer) {
    // Page 511 is both the split page and the last page of the first full buffer. The output must
    // still equal the whole file, so its tail has to reach a buffer that is already complete.
    const std::vector rows{disk.PlaceSplit(0, 512, 1000, 8, 20000), disk.Place(512, 600, 20000)};
    const MdfBuildResult result = Build(rows, 600, 8, folder / "out.mdf");
    ASSERT_EQ(result.status, Status::kBuilt) << result.error;
    EXPECT_EQ(result.splitPagesRepaired, 1);
    EXPECT_EQ(ReadFileBytes(folder / "out.mdf"), disk.File());
}

// Both rows fail, so their 20 pages are unreadable, listed by page number up to 19, and each gets
// one "read disk error" message. Pages 20-29 lie past the rows and count as zero pages of unknown
// allocation, not as unreadable.
TEST_F(MdfBuilderTest, EveryReadFailingGivesAFullLengthOfZeros) {
    const std::vector rows{ChainDisk::Row(0, 10, 1000), ChainDisk::Row(10, 20, 3000)};
    disk.reader.FailEverything();
    const MdfBuildResult result = Build(rows, 30, 8, folder / "out.mdf");
    ASSERT_EQ(result.status, Status::kBuilt);
    EXPECT_EQ(result.pagesUnreadable, 20);
    EXPECT_EQ(result.unreadablePages.size(), 20u);
    EXPECT_EQ(result.unreadablePages.back(), 19);
    EXPECT_EQ(result.pagesCopied, 0);
    const std::vector<std::uint8_t> output = ReadFileBytes(folder / "out.mdf");
    EXPECT_EQ(output.size(), 30 * kPageSize);
    EXPECT_TRUE(IsZero(output));
    // The joint page was never read: there is no head to complete, so no prefix is read either.
    EXPECT_EQ(Messages(), std::vector<std::string>(20, "read disk error"));
    EXPECT_EQ(result.provenance.Count(PageOrigin::kUnreadable), 20);
    EXPECT_EQ(result.provenance.Count(PageOrigin::kZeroUnknown), 10);
}

// Read page by page (a content file) and in large requests (the data source): a request that
// fails is read again page by page, so that only the unreadable page is lost.
class MdfBuilderReadTest : public MdfBuilderTest, public ::testing::WithParamInterface<bool> {};

// false reads page by page and true in large requests. The name generator turns the flag into a
// readable test name.
INSTANTIATE_TEST_SUITE_P(Reads, MdfBuilderReadTest, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "InLargeRequests" : "PageByPage"; });

// The failing sector is 3 sectors into page 70: 1000 + 70 * 16 + 3 = 2123, the number that ends
// the first log entry. In large requests the whole request containing it fails, and only page 70
// must end up as zeros.
TEST_P(MdfBuilderReadTest, OneUnreadablePageIsZeroAndTheRestIsCopied) {
    const std::vector rows{disk.Place(0, 200, 1000)};
    disk.reader.blockReads = GetParam();
    disk.reader.FailSector(1000 + 70 * kSectorsPerPage + 3);
    const MdfBuildResult result = Build(rows, 200, 8, folder / "out.mdf");
    ASSERT_EQ(result.status, Status::kBuilt);
    EXPECT_EQ(result.pagesUnreadable, 1);
    EXPECT_EQ(result.unreadablePages, std::vector<std::int32_t>{70});
    EXPECT_EQ(result.pagesCopied, 199);
    EXPECT_EQ(Messages(), std::vector<std::string>{"read disk error"});
    EXPECT_EQ(observer.Log(LogPane::Assembly),
              std::vector<std::string>({"512error1sec2123", "组合完毕",
                                        "页面来源(PAGES): 复制 199, 接缝修复 0, 他处取回 0, 补零(已分配,数据丢失) 0, "
                                        "补零(空闲) 0, 补零(分配未知) 0, 未经确认 0, 不可读 1"}));
    const std::vector<std::uint8_t> output = ReadFileBytes(folder / "out.mdf");
    ASSERT_EQ(output.size(), 200 * kPageSize);
    for (std::int32_t page = 0; page < 200; ++page) {
        if (page == 70) {
            EXPECT_TRUE(IsZero(OutputPage(output, page)));
        } else {
            EXPECT_TRUE(std::ranges::equal(OutputPage(output, page), disk.FilePages(page, page + 1))) << page;
        }
    }
}

// With block reads the 600 pages come in two requests, {0, 512} and {512, 88}, since 512 + 88 =
// 600. The 16-sector clusters mean no page is treated as split.
TEST_F(MdfBuilderTest, PagesOfAFragmentAreReadInRequestsAsLargeAsTheWriteBuffer) {
    const std::vector rows{disk.Place(0, 600, 1000)};
    disk.reader.blockReads = true;
    ASSERT_EQ(Build(rows, 600, 16, folder / "out.mdf").status, Status::kBuilt);
    EXPECT_EQ(disk.reader.pageRequests,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 512}, {512, 88}}));
    EXPECT_EQ(ReadFileBytes(folder / "out.mdf"), disk.File());
}

// The first sector of every read, in the order asked.
class ReadOrderRecorder final : public FragmentSectorReader {
  public:
    // Passes every read to the wrapped reader unchanged, recording only where each read starts.
    explicit ReadOrderRecorder(FragmentSectorReader& source) : source_(source) {}
    bool ReadFragmentSectors(SectorNumber fragmentStart, std::int64_t offset, std::int32_t count,
                             std::uint8_t* destination) override {
        firstSectors.push_back(fragmentStart + offset);
        return source_.ReadFragmentSectors(fragmentStart, offset, count, destination);
    }
    bool ReadFragmentPages(SectorNumber fragmentStart, std::int64_t firstPage, std::int64_t pageCount,
                           std::uint8_t* destination) override {
        // Page reads are turned into an absolute sector as fragmentStart + firstPage *
        // kSectorsPerPage, so both kinds of read can be compared in one list.
        firstSectors.push_back(fragmentStart + firstPage * kSectorsPerPage);
        return source_.ReadFragmentPages(fragmentStart, firstPage, pageCount, destination);
    }
    // Forwards the origin, so the builder sees the same source description as without the
    // recorder.
    ReadOrigin Origin() const override { return source_.Origin(); }

    std::vector<SectorNumber> firstSectors;

  private:
    FragmentSectorReader& source_;
};

// Fragments lying on the source in another order than their pages, one unreadable page in each:
// the source is read in one ascending sweep, and the file, the unreadable pages, the messages
// and the log come out as if the rows had been read in page order.
TEST_F(MdfBuilderTest, FragmentsAreReadInDiskOrderAndReportedInPageOrder) {
    // On disk the order is pages 100-299 at 1000, then pages 320-599 at 12000, then pages 0-99 at
    // 30000. Pages 300-319 belong to no row and become zero pages.
    const std::vector rows{disk.Place(0, 100, 30000), disk.Place(100, 300, 1000),
                           disk.Place(320, 600, 12000)};
    // Each bad sector falls in a different fragment. They map to page 50 (first row), page 100 +
    // 50 = 150, and page 320 + 80 = 400.
    const SectorNumber bad[] = {30000 + 50 * kSectorsPerPage + 3, 1000 + 50 * kSectorsPerPage + 7,
                                12000 + 80 * kSectorsPerPage};
    for (const SectorNumber sector : bad)
        disk.reader.FailSector(sector);
    disk.reader.blockReads = true;
    ReadOrderRecorder recorder(disk.reader);
    const MdfBuildInput input{rows, "C:\\Data\\fixture.mdf", 600, 8, {}};
    const MdfBuildResult result =
        BuildMdf(input, recorder, observer, [&](const std::string&) { return folder / "out.mdf"; });

    ASSERT_EQ(result.status, Status::kBuilt) << result.error;
    // Every recorded start, page-by-page retries after a failed request included, must be
    // ascending.
    EXPECT_TRUE(std::is_sorted(recorder.firstSectors.begin(), recorder.firstSectors.end()));
    EXPECT_EQ(result.unreadablePages, (std::vector<std::int32_t>{50, 150, 400}));
    EXPECT_EQ(Messages(), std::vector<std::string>(3, "read disk error"));
    const std::vector<std::string> log = observer.Log(LogPane::Assembly);
    ASSERT_GE(log.size(), 3u);
    // bad[0] lies highest on disk, so it is read last, yet its entry must come first, in page
    // order.
    EXPECT_EQ(std::vector(log.begin(), log.begin() + 3),
              (std::vector<std::string>{"512error1sec" + std::to_string(bad[0]),
                                        "512error1sec" + std::to_string(bad[1]),
                                        "512error1sec" + std::to_string(bad[2])}));
    const std::vector<std::uint8_t> output = ReadFileBytes(folder / "out.mdf");
    ASSERT_EQ(output.size(), 600 * kPageSize);
    for (std::int32_t page = 0; page < 600; ++page) {
        const bool zero = page == 50 || page == 150 || page == 400 || (page >= 300 && page < 320);
        EXPECT_TRUE(zero ? IsZero(OutputPage(output, page))
                         : std::ranges::equal(OutputPage(output, page), disk.FilePages(page, page + 1)))
            << page;
    }
    // 600 pages minus 20 gap pages and 3 unreadable pages leaves 577 copied.
    EXPECT_EQ(result.provenance.Count(PageOrigin::kCopied), 577);
    EXPECT_EQ(result.provenance.Count(PageOrigin::kUnreadable), 3);
}

// Rows that overlap (the check reports them; the operator may build anyway) follow one another
// in the file as displayed, wherever their fragments lie.
TEST_F(MdfBuilderTest, OverlappingRowsFollowOneAnotherAsDisplayed) {
    // The second row restarts at page 50. Its 100 pages must follow the first row's 100 pages in
    // the output rather than overwrite pages 50-99.
    const std::vector rows{disk.Place(0, 100, 20000), disk.Place(50, 150, 1000)};
    ASSERT_EQ(Build(rows, 150, 8, folder / "out.mdf").status, Status::kBuilt);
    std::vector<std::uint8_t> expected(disk.FilePages(0, 100).begin(), disk.FilePages(0, 100).end());
    expected.insert(expected.end(), disk.FilePages(50, 150).begin(), disk.FilePages(50, 150).end());
    EXPECT_EQ(ReadFileBytes(folder / "out.mdf"), expected);
}

TEST_F(MdfBuilderTest, CancelledDialogWritesNothing) {
    // A callback returning std::nullopt ends the build as kCancelled, with no message shown.
    const MdfBuildResult result = BuildMdf({std::vector{disk.Place(0, 10, 1000)}, "x.mdf", 10, 8, {}}, disk.reader,
                                           observer, [](const std::string&) { return std::nullopt; });
    EXPECT_EQ(result.status, Status::kCancelled);
    EXPECT_TRUE(observer.messages.empty());
}

TEST_F(MdfBuilderTest, OutputThatCannotBeCreatedIsAnError) {
    // The missing folder makes creation fail with kCannotCreate. The system's error text is
    // carried in result.error and also shown after "error,无法创建文件\n". Nothing reaches the assembly
    // log.
    const MdfBuildResult result = Build({disk.Place(0, 10, 1000)}, 10, 8, folder / "missing-folder/out.mdf");
    EXPECT_EQ(result.status, Status::kCannotCreate);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_NE(result.error.find("No such file or directory"), std::string::npos) << result.error;
    EXPECT_EQ(Messages(), std::vector<std::string>{"error,无法创建文件\n" + result.error});
    EXPECT_TRUE(observer.Log(LogPane::Assembly).empty());
}

} // namespace
} // namespace vorthal
