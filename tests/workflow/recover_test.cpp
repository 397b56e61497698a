// The automatic workflow per database file: analysis, second search, check and build over a
// generated database in fragments; names made unique; failures said, never taken for success.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/assembly/chain_disk.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/recording_observer.h"
#include "workflow/recover.h"

namespace vorthal {
namespace {

using fixtures::ChainDisk;
using fixtures::TempFolder;

class RecoverTest : public ::testing::Test {
protected:
    // The fragments as the scan records them; the first one's memo names the file.
    void Record(const std::vector<FragmentNumbers>& placed) {
        for (std::size_t i = 0; i < placed.size(); ++i) {
            Fragment fragment;
            static_cast<FragmentNumbers&>(fragment) = placed[i];
            fragment.number = static_cast<std::int32_t>(i + 1);
            if (fragment.beginPage == 0) fragment.memo = "C:\\Data\\fixture.mdf:4800KB";
            fragments.Append(BuildFragmentLine(fragment));
        }
        ASSERT_TRUE(BuildPageOrderIndex(fragments, index));
    }
    std::vector<FileRecovery> Recover(const std::string& outputPath, std::int64_t sectorsPerCluster = 8) {
        const RecoverInputs inputs{fragments, index, disk.reader, sectorsPerCluster, false, observer, std::nullopt};
        return RecoverDatabaseFiles(inputs, std::nullopt, [&](const std::string& proposed) {
            proposedNames.push_back(proposed);
            return std::optional<std::string>(outputPath);
        });
    }

    ChainDisk disk;
    FragmentList fragments;
    PageOrderIndex index;
    fixtures::RecordingObserver observer;
    TempFolder folder;
    std::vector<std::string> proposedNames;
};

TEST_F(RecoverTest, RebuildsTheFileFromItsFragmentsInDiskOrder) {
    Record({disk.Place(300, 600, 12000), disk.Place(0, 100, 1000), disk.Place(100, 300, 5000)});
    const std::vector<FileRecovery> files = Recover(folder / "out.mdf");
    ASSERT_EQ(files.size(), 1u);
    const FileRecovery& file = files[0];
    ASSERT_TRUE(file.Succeeded()) << file.failure;
    EXPECT_EQ(file.fileName, "C:\\Data\\fixture.mdf");
    EXPECT_EQ(proposedNames, std::vector<std::string>{"fixture.mdf"});
    EXPECT_EQ(file.fragmentsChained, 3);
    EXPECT_EQ(file.checkLines, std::vector<std::string>{"检测完毕"});
    EXPECT_EQ(fixtures::ReadFileBytes(folder / "out.mdf"), disk.File());
    ASSERT_TRUE(file.output.has_value());
    EXPECT_EQ(file.output->pages, 600);
    EXPECT_EQ(file.output->verifiedPages + file.output->zeroPages, 600); // every generated page carries a checksum
}

// Two database files (two copies of one start, the rest shared): the study of the disk says
// which file it analyses and moves the gauge through each file's analysis to 100, and says
// nothing of what the analyses find.
TEST_F(RecoverTest, TheStudyOfEveryFileOnTheDiskShowsItsProgress) {
    Record({disk.Place(0, 100, 1000), disk.Place(0, 100, 30000), disk.Place(100, 300, 5000),
            disk.Place(300, 600, 12000)});
    const RecoverInputs inputs{fragments, index, disk.reader, 8, false, observer, std::nullopt};
    const std::vector<DatabaseFileRow> rows = ListDatabaseFiles(fragments, false, disk.reader, observer);
    ASSERT_EQ(rows.size(), 2u);
    StudyDatabaseFiles(inputs, rows);

    EXPECT_EQ(observer.status, StudyStatus(2, 2));
    ASSERT_FALSE(observer.gauge.empty());
    EXPECT_EQ(observer.gauge.front(), 0);
    EXPECT_EQ(observer.gauge.back(), 100);
    EXPECT_TRUE(std::is_sorted(observer.gauge.begin(), observer.gauge.end()));
    const auto within = [&](int low, int high) {
        return std::any_of(observer.gauge.begin(), observer.gauge.end(),
                           [&](int percent) { return percent > low && percent < high; });
    };
    EXPECT_TRUE(within(0, 50)) << "the first file's analysis moves the gauge";
    EXPECT_TRUE(within(50, 100)) << "the second file's analysis moves the gauge";
    EXPECT_TRUE(observer.Log(LogPane::Analysis).empty());
    EXPECT_TRUE(observer.Log(LogPane::Assembly).empty());
}

// Counts how often each sector of [first, end) is read.
class SectorReadCounter final : public FragmentSectorReader {
  public:
    SectorReadCounter(FragmentSectorReader& source, SectorNumber first, SectorNumber end)
        : reads(static_cast<std::size_t>(end - first), 0), source_(source), first_(first) {}
    bool ReadFragmentSectors(SectorNumber fragmentStart, std::int64_t offset, std::int32_t count,
                             std::uint8_t* destination) override {
        Count(fragmentStart + offset, count);
        return source_.ReadFragmentSectors(fragmentStart, offset, count, destination);
    }
    bool ReadFragmentPages(SectorNumber fragmentStart, std::int64_t firstPage, std::int64_t pageCount,
                           std::uint8_t* destination) override {
        Count(fragmentStart + firstPage * kSectorsPerPage, pageCount * kSectorsPerPage);
        return source_.ReadFragmentPages(fragmentStart, firstPage, pageCount, destination);
    }
    ReadOrigin Origin() const override { return source_.Origin(); }

    std::vector<int> reads;

  private:
    void Count(SectorNumber first, std::int64_t count) {
        for (SectorNumber s = first; s < first + count; ++s)
            if (s >= first_ && s - first_ < static_cast<SectorNumber>(reads.size()))
                ++reads[static_cast<std::size_t>(s - first_)];
    }
    FragmentSectorReader& source_;
    SectorNumber first_;
};

// Two database files share their last two fragments: the study of the disk analyses both, then
// each is rebuilt. The analyses read a shared fragment once between them; each build reads it.
TEST_F(RecoverTest, TheStudyAndTheRebuildsReadWhatTheAnalysesNeedOnce) {
    Record({disk.Place(0, 100, 1000), disk.Place(0, 100, 30000), disk.Place(100, 300, 5000),
            disk.Place(300, 600, 12000)});
    SectorReadCounter counter(disk.reader, 12000, 12000 + 300 * kSectorsPerPage);
    const RecoverInputs inputs{fragments, index, counter, 8, false, observer, std::nullopt};
    int built = 0;
    const std::vector<FileRecovery> files =
        RecoverDatabaseFiles(inputs, std::nullopt, [&](const std::string&) {
            return std::optional<std::string>(folder / ("out" + std::to_string(++built) + ".mdf"));
        });
    ASSERT_EQ(files.size(), 2u);
    for (const FileRecovery& file : files) {
        ASSERT_TRUE(file.Succeeded()) << file.failure;
        EXPECT_EQ(file.fragmentsChained, 3);
    }
    EXPECT_EQ(*std::min_element(counter.reads.begin(), counter.reads.end()), 3);
    EXPECT_EQ(*std::max_element(counter.reads.begin(), counter.reads.end()), 3);
}

TEST_F(RecoverTest, MissingFragmentIsReportedByTheCheckAndLeftAsZeroPages) {
    Record({disk.Place(0, 100, 1000), disk.Place(300, 600, 12000)});
    const std::vector<FileRecovery> files = Recover(folder / "out.mdf");
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files[0].Succeeded()) << files[0].failure;
    EXPECT_EQ(files[0].check.missingAllocatedPages.size(), 200u);
    EXPECT_EQ(files[0].checkLines.front(), "缺少页面100");
    EXPECT_EQ(files[0].checkLines.back(), "检测完毕");
    EXPECT_EQ(files[0].build.pagesZeroFilled, 200);
}

TEST_F(RecoverTest, FailuresAreSaidAndNeverReportedAsRebuilt) {
    Record({disk.Place(0, 100, 1000), disk.Place(100, 600, 5000)});
    const std::vector<FileRecovery> unwritable = Recover(folder / "no-such-folder/out.mdf");
    ASSERT_EQ(unwritable.size(), 1u);
    EXPECT_FALSE(unwritable[0].Succeeded());
    EXPECT_NE(unwritable[0].failure.find("cannot create the output file"), std::string::npos) << unwritable[0].failure;

    disk.reader.FailSector(1000); // page 0 of the first fragment
    const std::vector<FileRecovery> unreadable = Recover(folder / "out.mdf");
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].failure, "analysis failed: read disk error");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.mdf"));
}

// Bad media: every readable page comes back byte for byte, the unreadable ones are zero pages
// and are named in the result. Page 34 is the object's IAM page, page 32 the name page.
TEST_F(RecoverTest, UnreadablePagesCostThosePagesAndAreNamed) {
    Record({disk.Place(300, 600, 12000), disk.Place(0, 100, 1000), disk.Place(100, 300, 5000)});
    const std::vector<std::int32_t> unreadable{32, 34, 35, 150, 599};
    const auto sectorOf = [](std::int32_t page) {
        if (page < 100)
            return 1000 + page * kSectorsPerPage;
        return page < 300 ? 5000 + (page - 100) * kSectorsPerPage : 12000 + (page - 300) * kSectorsPerPage;
    };
    for (const std::int32_t page : unreadable)
        disk.reader.FailSector(sectorOf(page) + 5);
    const std::vector<FileRecovery> files = Recover(folder / "out.mdf");
    ASSERT_EQ(files.size(), 1u);
    const FileRecovery& file = files[0];
    ASSERT_TRUE(file.Succeeded()) << file.failure;
    EXPECT_EQ(file.fileName, "c:\\noname.mdf");
    EXPECT_EQ(file.fragmentsChained, 3);
    EXPECT_EQ(file.build.unreadablePages, unreadable);
    const std::vector<std::uint8_t> output = fixtures::ReadFileBytes(folder / "out.mdf");
    ASSERT_EQ(output.size(), disk.File().size());
    for (std::int32_t page = 0; page < 600; ++page) {
        const auto rebuilt = std::span(output).subspan(static_cast<std::size_t>(page) * kPageSize, kPageSize);
        if (std::find(unreadable.begin(), unreadable.end(), page) != unreadable.end())
            EXPECT_TRUE(fixtures::IsZero(rebuilt)) << page;
        else
            EXPECT_TRUE(std::ranges::equal(rebuilt, disk.FilePages(page, page + 1))) << page;
    }
}

// Records of the file as its file system kept them: extents [file sector, start, sectors].
class RecoverWithRecordsTest : public RecoverTest {
protected:
    void SetUp() override {
        reader = [this](SectorNumber start, std::int64_t count, std::uint8_t* destination) {
            return disk.reader.ReadFragmentSectors(start, 0, static_cast<std::int32_t>(count), destination);
        };
    }
    void AddRecord(std::vector<FileExtent> extents) {
        FileSystemRecord record;
        record.name = "fixture.mdf";
        record.sizeBytes = 600 * static_cast<std::int64_t>(kPageSize);
        record.extents = std::move(extents);
        records.push_back(std::move(record));
    }
    std::vector<FileRecovery> RecoverWithRecords(const std::string& outputPath) {
        RecoverInputs inputs{fragments, index, disk.reader, 8, false, observer, std::nullopt};
        inputs.records = &records;
        inputs.recordReader = reader;
        return RecoverDatabaseFiles(inputs, std::nullopt,
                                    [&](const std::string&) { return std::optional<std::string>(outputPath); });
    }

    std::vector<FileSystemRecord> records;
    SectorRangeReader reader;
};

TEST_F(RecoverWithRecordsTest, RecordFillsTheFragmentThePagesMissed) {
    // Pages 100 to 299 lie at 5000, but the scan did not record them.
    disk.Place(100, 300, 5000);
    Record({disk.Place(0, 100, 1000), disk.Place(300, 600, 12000)});
    AddRecord({{0, 1000, 1600, false}, {1600, 5000, 3200, false}, {4800, 12000, 4800, false}});
    const std::vector<FileRecovery> files = RecoverWithRecords(folder / "out.mdf");
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files[0].Succeeded()) << files[0].failure;
    EXPECT_EQ(fixtures::ReadFileBytes(folder / "out.mdf"), disk.File());
    ASSERT_TRUE(files[0].record.has_value());
    EXPECT_EQ(files[0].record->overlay.pagesPlaced, 600);
    EXPECT_EQ(files[0].record->overlay.pagesChanged, 200);
    EXPECT_EQ(files[0].record->pagesFilled, 200);
    EXPECT_EQ(files[0].PlacedBy(), "placed by file-system record");
    const PageProvenance& provenance = files[0].build.provenance;
    EXPECT_EQ(provenance.Count(PageOrigin::kFileSystemRecord), 200);
    EXPECT_EQ(provenance.Count(PageOrigin::kCopied), 400);
    EXPECT_EQ(provenance.Pages(), 600);
}

TEST_F(RecoverWithRecordsTest, RecordThatLiesBringsInNoForeignPage) {
    Record({disk.Place(0, 100, 1000), disk.Place(300, 600, 12000)});
    // The record sends pages 100 to 299 to sectors that now hold another file.
    disk.reader.Put(5000, fixtures::PatternBytes(3200 * kSectorSize, 9));
    AddRecord({{0, 1000, 1600, false}, {1600, 5000, 3200, false}, {4800, 12000, 4800, false}});
    const std::vector<FileRecovery> withRecord = RecoverWithRecords(folder / "records.mdf");
    const std::vector<FileRecovery> pagesAlone = Recover(folder / "pages.mdf");
    ASSERT_EQ(withRecord.size(), 1u);
    ASSERT_TRUE(withRecord[0].Succeeded()) << withRecord[0].failure;
    EXPECT_EQ(fixtures::ReadFileBytes(folder / "records.mdf"), fixtures::ReadFileBytes(folder / "pages.mdf"));
    EXPECT_EQ(withRecord[0].record->verdicts.at(RecordPageVerdict::kNotOwnPage), 200);
    EXPECT_EQ(withRecord[0].PlacedBy(), "placed by file-system record and by pages");
}

TEST_F(RecoverWithRecordsTest, AnalysisTakesTheFragmentTheRecordPlaces) {
    // An older copy of pages 100 to 299, nearer to the first fragment, fits as well.
    std::vector<std::uint8_t> older(disk.File().begin() + 100 * static_cast<std::ptrdiff_t>(kPageSize),
                                    disk.File().begin() + 300 * static_cast<std::ptrdiff_t>(kPageSize));
    for (std::size_t page = 0; page < 200; ++page) {
        fixtures::Page bytes;
        std::copy_n(older.begin() + static_cast<std::ptrdiff_t>(page * kPageSize), kPageSize, bytes.begin());
        bytes[200] ^= 0x5A;
        fixtures::ProtectPage(bytes, fixtures::Protection::kChecksum);
        std::copy(bytes.begin(), bytes.end(), older.begin() + static_cast<std::ptrdiff_t>(page * kPageSize));
    }
    disk.reader.Put(3000, older);
    Record({disk.Place(0, 100, 1000), fixtures::ChainDisk::Row(100, 300, 3000), disk.Place(100, 300, 5000),
            disk.Place(300, 600, 12000)});
    const std::vector<FileRecovery> pagesAlone = Recover(folder / "pages.mdf");
    ASSERT_TRUE(pagesAlone[0].Succeeded()) << pagesAlone[0].failure;
    EXPECT_NE(fixtures::ReadFileBytes(folder / "pages.mdf"), disk.File()) << "the nearer copy is taken";

    // A record that gives only the first two extents: the chain follows it, the overlay adds nothing.
    AddRecord({{0, 1000, 1600, false}, {1600, 5000, 3200, false}});
    const std::vector<FileRecovery> files = RecoverWithRecords(folder / "records.mdf");
    ASSERT_TRUE(files[0].Succeeded()) << files[0].failure;
    EXPECT_EQ(fixtures::ReadFileBytes(folder / "records.mdf"), disk.File());
    EXPECT_EQ(files[0].record->overlay.pagesChanged, 0);
    EXPECT_EQ(files[0].record->verdicts.at(RecordPageVerdict::kBeyondRecord), 300);
}

// A first fragment of 2 pages: the name comes from page 32, the last page of the second
// fragment, which a cluster boundary split from the rest of it: only its first sectors lie with
// the fragment, the sectors behind them hold other data.
TEST_F(RecoverTest, TheSectorsInFrontOfTheFragmentAfterPage32CostTheNameAtMost) {
    struct Case {
        const char* name;
        SectorNumber thirdStart;       // where pages 33 onwards lie
        SectorNumber tailStart;        // where the tail of page 32 lies; -1: nowhere
        std::int64_t sectorsPerCluster;
        SectorNumber failingSector;    // -1: none
        const char* fileName;
        const char* note;              // "": none
    };
    const Case cases[] = {
        {"pages 33 onwards at sector 0, page 32's tail lost", 0, -1, 8, -1, "C:\\Data\\fixture.mdf", ""},
        {"page 32's tail in the 4 sectors in front of sector 4", 4, 0, 1, -1, "C:\\Data\\fixture.mdf", ""},
        {"a bad sector in front of the third fragment", 9000, 8992, 8, 8990, "c:\\noname.mdf",
         "second search ended early: read disk error: the sectors in front of sector 9000 (where page 32 may end) "
         "could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fragments = FragmentList();
        disk = ChainDisk();
        const SectorNumber page32 = 30000 + 30 * kSectorsPerPage;
        const std::int32_t tailSectors = c.thirdStart == 4 ? 4 : 8;
        const FragmentNumbers second = disk.Place(2, 33, 30000);
        if (c.tailStart >= 0)
            disk.reader.Put(c.tailStart, disk.FilePages(32, 33).last(static_cast<std::size_t>(tailSectors) * kSectorSize));
        disk.reader.Put(page32 + kSectorsPerPage - tailSectors,
                        fixtures::PatternBytes(static_cast<std::size_t>(tailSectors) * kSectorSize, 3));
        Record({disk.Place(0, 2, 20000), second, disk.Place(33, 600, c.thirdStart)});
        if (c.failingSector >= 0) disk.reader.FailSector(c.failingSector);
        const std::vector<FileRecovery> files = Recover(folder / "out.mdf", c.sectorsPerCluster);
        ASSERT_EQ(files.size(), 1u);
        const FileRecovery& file = files[0];
        ASSERT_TRUE(file.Succeeded()) << file.failure;
        EXPECT_EQ(file.fileName, c.fileName);
        const std::vector<std::uint8_t> output = fixtures::ReadFileBytes(folder / "out.mdf");
        ASSERT_EQ(output.size(), disk.File().size());
        for (std::int32_t page = 0; page < 600; ++page) {
            // Page 32 comes back whole only where its tail can be found and read.
            if (page == 32 && (c.tailStart < 0 || c.failingSector >= 0)) continue;
            EXPECT_TRUE(std::ranges::equal(std::span(output).subspan(static_cast<std::size_t>(page) * kPageSize, kPageSize),
                                           disk.FilePages(page, page + 1)))
                << "page " << page;
        }
        EXPECT_EQ(file.notes, std::string(c.note).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
    }
}

// A first fragment that ends inside page 32: the cluster behind the page's first half holds
// other data, so the analysis finds no name there. The file is rebuilt all the same; where the
// page's second half lies in front of the next fragment, the page and the name come back whole.
// The path is long enough that its ".mdf" lies in the page's second half.
TEST_F(RecoverTest, AFirstFragmentEndingInsidePage32CostsTheNameAtMost) {
    const struct {
        const char* name;
        bool tailInFrontOfNextFragment;
        const char* fileName;
    } cases[] = {
        {"tail in front of the next fragment", true, nullptr},
        {"tail lost", false, "c:\\noname.mdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fragments = FragmentList();
        fixtures::DatabaseSpec spec = ChainDisk::Spec(600);
        spec.path = u"C:\\" + std::u16string(1900, u'x') + u".mdf";
        disk = ChainDisk(spec);
        const SectorNumber nextStart = 9000;
        const FragmentNumbers first = disk.PlaceSplit(0, 33, 1000, 8, nextStart);
        disk.reader.Put(1000 + 32 * kSectorsPerPage + 8, fixtures::PatternBytes(8 * kSectorSize, 3));
        if (!c.tailInFrontOfNextFragment)
            disk.reader.Put(nextStart - 8, fixtures::PatternBytes(8 * kSectorSize, 5));
        Record({first, disk.Place(33, 600, nextStart)});
        const std::vector<FileRecovery> files = Recover(folder / "out.mdf");
        ASSERT_EQ(files.size(), 1u);
        const FileRecovery& file = files[0];
        ASSERT_TRUE(file.Succeeded()) << file.failure;
        EXPECT_EQ(file.fileName,
                  c.fileName != nullptr ? c.fileName : "C:\\" + std::string(1900, 'x') + ".mdf");
        EXPECT_TRUE(observer.messages.empty());
        const std::vector<std::uint8_t> output = fixtures::ReadFileBytes(folder / "out.mdf");
        ASSERT_EQ(output.size(), disk.File().size());
        for (std::int32_t page = 0; page < 600; ++page) {
            if (page == 32 && !c.tailInFrontOfNextFragment)
                continue;
            EXPECT_TRUE(std::ranges::equal(
                std::span(output).subspan(static_cast<std::size_t>(page) * kPageSize, kPageSize),
                disk.FilePages(page, page + 1)))
                << "page " << page;
        }
    }
}

// A checksum page split from its tail, which lies far off in free space: the search of the
// unallocated clusters brings it back, and its two lines are the file's to show; a budget too
// small to reach the tail is said in the second line.
TEST_F(RecoverTest, TheFreeSpaceSearchLinesComeWithTheFile) {
    const struct {
        const char* name;
        std::int64_t budget;
        const char* endLine;
    } cases[] = {
        {"found", kFreeSpaceSearchBudget, "未分配簇查找完毕: 取回 1 页, 读 "},
        {"budget too small", 1024, "未分配簇查找完毕: 取回 0 页, 读 0 扇区, 已达读取上限, 其余未查"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fragments = FragmentList();
        disk = ChainDisk();
        const SectorNumber page99 = 1000 + 99 * kSectorsPerPage;
        const FragmentNumbers first = disk.Place(0, 100, 1000);
        disk.reader.Put(page99 + 8, fixtures::PatternBytes(8 * kSectorSize, 3));
        disk.reader.Put(30000, disk.FilePages(99, 100).subspan(8 * kSectorSize));
        Record({first, disk.Place(100, 600, 5000)});
        RecoverInputs inputs{fragments, index, disk.reader, 8, false, observer, std::nullopt};
        inputs.freeSpace =
            FreeSpaceScope{.layout = {}, .sourceSectors = 40000, .inUse = {}, .sectorBudget = c.budget};
        const std::vector<FileRecovery> files =
            RecoverDatabaseFiles(inputs, std::nullopt, [&](const std::string&) {
                return std::optional<std::string>(folder / "out.mdf");
            });
        ASSERT_EQ(files.size(), 1u);
        ASSERT_TRUE(files[0].Succeeded()) << files[0].failure;
        ASSERT_EQ(files[0].freeSpaceSearchLines.size(), 2u);
        EXPECT_EQ(files[0].freeSpaceSearchLines[0], "在未分配簇中查找拆分页尾部: 1 页");
        EXPECT_TRUE(files[0].freeSpaceSearchLines[1].starts_with(c.endLine))
            << files[0].freeSpaceSearchLines[1];
        EXPECT_EQ(files[0].build.provenance.Count(PageOrigin::kFoundElsewhere), c.budget == 1024 ? 0 : 1);
    }
}

// A size in page 0 beyond what the source holds (40,000 sectors: 2,500 pages) asks for no page
// map and no output larger than that.
TEST_F(RecoverTest, TheFileSizeIsBoundedByWhatTheSourceHolds) {
    const struct {
        std::int32_t sizeInHeader;
        std::int32_t builtPages;
    } cases[] = {{2500, 2500}, {5000, 2500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeInHeader);
        fragments = FragmentList();
        disk = ChainDisk(600, 40000, fixtures::Protection::kChecksum, c.sizeInHeader);
        disk.reader.sourceSectors = 40000;
        observer = fixtures::RecordingObserver();
        Record({disk.Place(0, 100, 1000), disk.Place(100, 600, 5000)});
        const std::vector<FileRecovery> files = Recover(folder / "out.mdf");
        ASSERT_EQ(files.size(), 1u);
        ASSERT_TRUE(files[0].Succeeded()) << files[0].failure;
        EXPECT_EQ(files[0].sizePages, c.builtPages);
        EXPECT_EQ(std::filesystem::file_size(folder / "out.mdf"),
                  std::uintmax_t{8192} * static_cast<std::uintmax_t>(c.builtPages));
        const std::vector<std::string>& memo2 = observer.Log(LogPane::Analysis);
        const bool said =
            std::find(memo2.begin(), memo2.end(),
                      "the file header gives 5000 pages, more than the source holds (2500): the file is "
                      "analysed and built as 2500 pages") != memo2.end();
        EXPECT_EQ(said, c.sizeInHeader > c.builtPages);
        EXPECT_EQ(files[0].notes.size(), c.sizeInHeader > c.builtPages ? 1u : 0u);
    }
}

// A database file of ChainDisk's layout (120 pages) named `path`, its pages last changed at
// `change`. With `otherRows`, its data pages hold other bytes than the generated rows: a database
// unrelated to another one of the same layout, with the same page numbers and object ids.
std::vector<std::uint8_t> UnrelatedDatabase(const std::u16string& path, LogSequenceNumber change,
                                            bool otherRows) {
    fixtures::DatabaseSpec spec = ChainDisk::Spec(120);
    spec.path = path;
    std::vector<fixtures::Page> pages = fixtures::BuildDatabasePages(spec);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (fixtures::IsZero(pages[p]))
            continue;
        if (otherRows && p >= 40)
            for (std::size_t at = kSectorSize; at < kPageSize - kSectorSize; at += kSectorSize)
                pages[p][at] = static_cast<std::uint8_t>(~pages[p][at]);
        fixtures::SetLastChange(pages[p], change);
        fixtures::ProtectPage(pages[p], fixtures::Protection::kChecksum);
    }
    return fixtures::JoinPages(pages);
}

// Two unrelated databases with the same page numbers, A and B, whose pages 45 end in the middle
// (clusters of 8 sectors). On the disk, B's pages 45 (its tail) to 59 follow A's head of page 45,
// so the scan's line of A's first fragment runs on into B's pages; A's own pages go on at 5000,
// the tail of its page 45 in front of them. A takes its line only up to page 45, B takes the
// rest: both come back whole, also where a deleted entry of A assumes A's clusters run on there.
TEST_F(RecoverTest, ALineThatRunsFromOneDatabaseIntoAnotherIsCutWhereTheyMeet) {
    const std::vector<std::uint8_t> a = UnrelatedDatabase(u"C:\\Data\\a.mdf", {20, 100, 1}, false);
    const std::vector<std::uint8_t> b = UnrelatedDatabase(u"C:\\Data\\b.mdf", {30, 200, 1}, true);
    const auto pages = [](const std::vector<std::uint8_t>& file, std::int32_t begin, std::int32_t end) {
        return std::span(file).subspan(static_cast<std::size_t>(begin) * kPageSize,
                                       static_cast<std::size_t>(end - begin) * kPageSize);
    };
    const std::size_t half = kPageSize / 2;
    // A's first line: A's pages 0..44 and the head of its page 45, B's tail of 45 and pages 46..59.
    disk.reader.Put(1000, pages(a, 0, 45));
    disk.reader.Put(1000 + 45 * kSectorsPerPage, pages(a, 45, 46).first(half));
    disk.reader.Put(1000 + 45 * kSectorsPerPage + 8, pages(b, 45, 60).subspan(half));
    // A's own pages from 46 on, the tail of its page 45 in front of them.
    disk.reader.Put(5000 - 8, pages(a, 45, 46).subspan(half));
    disk.reader.Put(5000, pages(a, 46, 120));
    // B's first line ends with the head of its page 45; its pages from 60 on lie at 9000.
    disk.reader.Put(3000, pages(b, 0, 45));
    disk.reader.Put(3000 + 45 * kSectorsPerPage, pages(b, 45, 46).first(half));
    disk.reader.Put(9000, pages(b, 60, 120));
    Record({ChainDisk::Row(0, 60, 1000), ChainDisk::Row(46, 120, 5000), ChainDisk::Row(0, 46, 3000),
            ChainDisk::Row(60, 120, 9000)});

    // A deleted FAT entry of A: its clusters assumed to run on from its first one, over B's pages.
    FileSystemRecord deletedEntry;
    deletedEntry.name = "a.mdf";
    deletedEntry.sizeBytes = 120 * static_cast<std::int64_t>(kPageSize);
    deletedEntry.extents = {{0, 1000, 120 * kSectorsPerPage, false}};
    deletedEntry.extentSource = ExtentSource::kAssumed;
    const std::vector<FileSystemRecord> records{deletedEntry};

    for (const bool withRecord : {false, true}) {
        SCOPED_TRACE(withRecord ? "with A's deleted entry" : "pages alone");
        RecoverInputs inputs{fragments, index, disk.reader, 8, false, observer, std::nullopt};
        if (withRecord) {
            inputs.records = &records;
            inputs.recordReader = [this](SectorNumber start, std::int64_t count, std::uint8_t* destination) {
                return disk.reader.ReadFragmentSectors(start, 0, static_cast<std::int32_t>(count), destination);
            };
        }
        const std::vector<FileRecovery> files =
            RecoverDatabaseFiles(inputs, std::nullopt, [&](const std::string& name) {
                return std::optional<std::string>(folder / name);
            });
        ASSERT_EQ(files.size(), 2u);
        for (const FileRecovery& file : files)
            ASSERT_TRUE(file.Succeeded()) << file.failure;
        EXPECT_EQ(files[0].fileName, "C:\\Data\\a.mdf");
        EXPECT_EQ(files[1].fileName, "C:\\Data\\b.mdf");
        EXPECT_EQ(fixtures::ReadFileBytes(folder / "a.mdf"), a);
        EXPECT_EQ(fixtures::ReadFileBytes(folder / "b.mdf"), b);
        const std::vector<std::string>& memo2 = observer.Log(LogPane::Analysis);
        EXPECT_NE(std::find(memo2.begin(), memo2.end(), "碎片号0自页面46起属于另一数据库,只取其前46页"),
                  memo2.end());
        EXPECT_EQ(files[0].record.has_value(), withRecord);
    }
}

TEST(UniqueOutputPath, NumbersNamesAlreadyPresentOrHandedOut) {
    TempFolder folder;
    std::ofstream(folder / "shop.mdf") << "x";
    const auto unique = [&](const std::string& name, const std::vector<std::filesystem::path>& taken) {
        return UniqueOutputPath(folder.Path(), name, taken).filename().string();
    };
    EXPECT_EQ(unique("other.mdf", {}), "other.mdf");
    EXPECT_EQ(unique("shop.mdf", {}), "shop(2).mdf");
    EXPECT_EQ(unique("shop.mdf", {folder.Path() / "shop(2).mdf"}), "shop(3).mdf");
    EXPECT_EQ(unique("", {}), "noname.mdf");
    EXPECT_EQ(unique("noext", {folder.Path() / "noext"}), "noext(2)");
    EXPECT_EQ(unique("../../etc/x.mdf", {}), ".._.._etc_x.mdf");
    EXPECT_EQ(unique("..", {}), "noname.mdf");
}

} // namespace
} // namespace vorthal
