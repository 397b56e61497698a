// Placing a database file by a file-system record, judged page by page by the pages found
// where the record puts them: records that agree, records whose runs were reused, records of
// another file, split pages with and without protection, free pages, and records that end early.
#include <gtest/gtest.h>

#include "analysis/record_placement.h"
#include "analysis/record_successor.h"
#include "assembly/record_overlay.h"
#include "tests/assembly/memory_fragment_reader.h"
#include "tests/fixtures/database_builder.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/recording_observer.h"

namespace vorthal {
namespace {

// 120 pages are 120 × 16 = 1920 sectors, the total that the three extents below cover (808 + 640 +
// 472).
constexpr std::int32_t kPages = 120;
// Where the page analysis found the whole file, to learn its evidence from.
constexpr SectorNumber kEvidenceCopy = 15000;

// One object owns pages 40..99 through the IAM page 34. Pages 100..119 stay free, and the
// protection chooses how pages can be verified.
fixtures::DatabaseSpec Spec(std::int32_t objectId, fixtures::Protection protection) {
    fixtures::DatabaseSpec spec;
    spec.pages = kPages;
    spec.protection = protection;
    spec.objects = {{.objectId = objectId, .iamPage = 34, .firstPage = 40, .pageCount = 60}};
    return spec;
}

// Three extents that cut pages 50 and 90 in halves: file sectors [0, 808) at 1000,
// [808, 1448) at 5000, [1448, 1920) at 9000.
FileSystemRecord ThreeExtentRecord(ExtentSource source = ExtentSource::kRecorded) {
    // Page p spans file sectors 16p..16p+15. Sector 808 therefore falls inside page 50 (800..815)
    // and sector 1448 inside page 90 (1440..1455), so each of those pages lies in two runs.
    FileSystemRecord record;
    record.name = "Sales.mdf";
    record.sizeBytes = kPages * static_cast<std::int64_t>(kPageSize);
    record.extentSource = source;
    // The fields are the file sector, the disk start sector, the sector count and a flag left
    // false throughout.
    record.extents = {{0, 1000, 808, false}, {808, 5000, 640, false}, {1448, 9000, 472, false}};
    return record;
}

class RecordPlacementTest : public ::testing::Test {
  protected:
    // Copies each extent's slice of the file bytes to the disk sectors it names, so the disk shows
    // the file exactly as the record describes it.
    void Lay(const std::vector<std::uint8_t>& bytes, const FileSystemRecord& record) {
        for (const FileExtent& extent : record.extents)
            disk.Put(extent.startSector,
                     std::span(bytes).subspan(static_cast<std::size_t>(extent.fileSector) * kSectorSize,
                                              static_cast<std::size_t>(extent.sectors) * kSectorSize));
    }
    // The file's pages as the page analysis met them, and the record's picture of the disk.
    void Prepare(const std::vector<std::uint8_t>& bytes, const FileSystemRecord& record) {
        // The whole file at 15000 is where BuildPageMap learns the allocation evidence, read with
        // 8 sectors a cluster. It must find every page readable, or the verdicts below would rest
        // on gaps.
        disk.Put(kEvidenceCopy, bytes);
        ASSERT_TRUE(evidence.Reset(kPages));
        ASSERT_EQ(BuildPageMap(evidence, {disk, 8, observer}, kPages, 0, kEvidenceCopy), 0)
            << "unreadable pages";
        // The record's runs (up to sector 9472) never overlap the evidence copy (15000..16919), so
        // laying them afterwards keeps the evidence intact.
        Lay(bytes, record);
    }
    // Without evidence the judgement has no page map to check pages against. The read callback
    // fetches count sectors from a disk sector into the destination.
    RecordPlacementInputs Inputs(bool withEvidence = true) {
        return {kPages, 1, withEvidence ? &evidence : nullptr,
                [this](SectorNumber start, std::int64_t count, std::uint8_t* destination) {
                    return disk.ReadFragmentSectors(start, 0, static_cast<std::int32_t>(count), destination);
                }};
    }
    static std::vector<std::int64_t> PagesWith(const RecordPlacement& placement, RecordPageVerdict verdict) {
        std::vector<std::int64_t> pages;
        for (std::size_t p = 0; p < placement.verdicts.size(); ++p)
            if (placement.verdicts[p] == verdict)
                pages.push_back(static_cast<std::int64_t>(p));
        return pages;
    }
    // Half-open: Range(51, 91) is pages 51 through 90.
    static std::vector<std::int64_t> Range(std::int64_t first, std::int64_t end) {
        std::vector<std::int64_t> pages;
        for (std::int64_t p = first; p < end; ++p)
            pages.push_back(p);
        return pages;
    }

    // 20000 sectors hold both the record's runs and the evidence copy ending at 16919.
    fixtures::MemoryFragmentReader disk{20000};
    PageMap evidence;
    fixtures::RecordingObserver observer;
    const std::vector<std::uint8_t> file =
        fixtures::BuildDatabaseFile(Spec(500, fixtures::Protection::kChecksum));
};

TEST_F(RecordPlacementTest, RecordThatAgreesPlacesEveryPageSplitPagesIncluded) {
    const FileSystemRecord record = ThreeExtentRecord();
    Prepare(file, record);
    const RecordPlacement placement = JudgeRecordPlacement(record, Inputs());
    EXPECT_EQ(placement.PlacedPages(), kPages);
    EXPECT_EQ(placement.verdicts[50], RecordPageVerdict::kPlaced);
    EXPECT_EQ(placement.verdicts[90], RecordPageVerdict::kPlaced);
    // Page 110 lies past the last page in use (99). It is all zeros and marked free in the
    // evidence, which gives its own verdict.
    EXPECT_EQ(placement.verdicts[110], RecordPageVerdict::kPlacedFreePage)
        << "a zero page the file marks free";
}

TEST_F(RecordPlacementTest, ReusedRunGivesNoPageAndItsSplitPagesFailVerification) {
    const FileSystemRecord record = ThreeExtentRecord();
    Prepare(file, record);
    // The second run covers file sectors 808..1447. Pages 51..90 are expected as not own pages,
    // and page 50, half file and half pattern, fails verification. That loses 41 pages (50..90) in
    // all.
    disk.Put(5000, fixtures::PatternBytes(640 * kSectorSize, 7)); // another file took the second run
    const RecordPlacement placement = JudgeRecordPlacement(record, Inputs());
    EXPECT_EQ(PagesWith(placement, RecordPageVerdict::kNotOwnPage), Range(51, 91));
    EXPECT_EQ(PagesWith(placement, RecordPageVerdict::kFailsVerification), std::vector<std::int64_t>{50});
    EXPECT_EQ(placement.PlacedPages(), kPages - 41);
}

TEST_F(RecordPlacementTest, AnotherFilesPagesAreKeptOutByTheAllocationEvidence) {
    // The record's runs now hold a database with the same page numbers but other objects.
    const FileSystemRecord record = ThreeExtentRecord();
    Prepare(file, record);
    // The runs now hold a database of the same size and layout whose object is 900. The evidence,
    // learned from the original, still names 500.
    Lay(fixtures::BuildDatabaseFile(Spec(900, fixtures::Protection::kChecksum)), record);
    const RecordPlacement placement = JudgeRecordPlacement(record, Inputs());
    std::vector<std::int64_t> contradicted = Range(40, 100);
    // IAM page 34 of the other file claims its pages for object 900, so it contradicts the
    // evidence as well.
    contradicted.insert(contradicted.begin(), 34); // its allocation page names the other object too
    EXPECT_EQ(PagesWith(placement, RecordPageVerdict::kContradictsEvidence), contradicted);
    for (std::int64_t page = 40; page < 100; ++page)
        EXPECT_FALSE(placement.IsPlaced(page)) << page;
}

TEST_F(RecordPlacementTest, SplitPageInARunNothingElseConfirmsIsPlacedOnlyWhenItVerifies) {
    // Page 50's tail alone lies in a run of 8 sectors.
    FileSystemRecord record = ThreeExtentRecord();
    // The second run is just 8 sectors, 808..815, the tail of page 50. The third starts at file
    // sector 816 and runs 1104 sectors to 1920.
    record.extents = {{0, 1000, 808, false}, {808, 5000, 8, false}, {816, 9000, 1104, false}};
    // With a checksum the joined page 50 verifies and is placed. With no protection it cannot be
    // confirmed and stays an unconfirmed split.
    for (const auto& [protection, verdict] :
         {std::pair{fixtures::Protection::kChecksum, RecordPageVerdict::kPlaced},
          std::pair{fixtures::Protection::kNone, RecordPageVerdict::kUnconfirmedSplit}}) {
        const std::vector<std::uint8_t> bytes = fixtures::BuildDatabaseFile(Spec(500, protection));
        Prepare(bytes, record);
        EXPECT_EQ(JudgeRecordPlacement(record, Inputs()).verdicts[50], verdict);
    }
}

TEST_F(RecordPlacementTest, StaleFreePagesAreTakenOnlyWhereTheRecordIsTrusted) {
    // Pages 100 to 119 are free, after the last one in use (99); page 110 holds stale bytes, or
    // a copy of the file's page 45 (what extents out of step with the file would show there).
    const auto withPage110 = [this](std::span<const std::uint8_t> bytes) {
        // Copies the file and overwrites page 110, which starts at byte 110 × 8192, with the given
        // bytes.
        std::vector<std::uint8_t> original = file;
        std::copy(bytes.begin(), bytes.end(),
                  original.begin() + 110 * static_cast<std::ptrdiff_t>(kPageSize));
        return original;
    };
    const std::vector<std::uint8_t> stale = withPage110(fixtures::PatternBytes(kPageSize, 3));
    const std::vector<std::uint8_t> displaced =
        withPage110(std::span(file).subspan(45 * static_cast<std::size_t>(kPageSize), kPageSize));
    // Page 99 starts at file sector 1584, which is 136 sectors into the third run at 9000, so on
    // disk it is at 9136.
    constexpr SectorNumber kPage99 = 9000 + (99 * 16 - 1448);
    using enum RecordPageVerdict;
    struct Case {
        ExtentSource source;
        const std::vector<std::uint8_t>* original;
        bool withEvidence;
        bool page99Reused;
        RecordPageVerdict at110;
        RecordPageVerdict at115;
    };
    // Recorded extents take free pages whatever they hold. Assumed extents take them only while
    // page 99, the last page in use, is the file's own. A displaced copy of page 45 at 110 is
    // refused there, but page 115 is not. Without evidence no page is known to be free.
    for (const Case& c : {
             Case{ExtentSource::kRecorded, &stale, true, false, kPlacedFreePage, kPlacedFreePage},
             Case{ExtentSource::kAssumed, &stale, true, false, kPlacedFreePage, kPlacedFreePage},
             Case{ExtentSource::kAssumed, &stale, true, true, kUnconfirmedFreePage, kUnconfirmedFreePage},
             Case{ExtentSource::kRecorded, &stale, false, false, kNotOwnPage, kNotOwnPage},
             Case{ExtentSource::kRecorded, &displaced, true, false, kPlacedFreePage, kPlacedFreePage},
             Case{ExtentSource::kAssumed, &displaced, true, false, kNotOwnPage, kUnconfirmedFreePage},
         }) {
        const FileSystemRecord record = ThreeExtentRecord(c.source);
        Prepare(*c.original, record);
        // Pattern bytes over page 99 make it fail to match the file, which is what undermines
        // assumed extents in the third case.
        if (c.page99Reused)
            disk.Put(kPage99, fixtures::PatternBytes(kPageSize, 5));
        const RecordPlacement placement = JudgeRecordPlacement(record, Inputs(c.withEvidence));
        const std::string name =
            std::to_string(static_cast<int>(c.source)) + (c.original == &stale ? " stale" : " displaced") +
            (c.withEvidence ? "" : " no evidence") + (c.page99Reused ? " 99 reused" : "");
        EXPECT_EQ(placement.verdicts[110], c.at110) << name;
        EXPECT_EQ(placement.verdicts[115], c.at115) << name;
        EXPECT_EQ(placement.verdicts[99], c.page99Reused ? kNotOwnPage : kPlaced) << name;
    }
}

TEST_F(RecordPlacementTest, AssumedExtentsReplaceTheFilesOwnRebuiltPageOnlyWithAChecksummedOne) {
    // The pages rebuilt page 60 one way, the record's extents another (as when a deleted FAT
    // entry's free clusters run on into a neighbour's): only a checksum can tell which is right.
    using fixtures::Protection;
    struct Case {
        ExtentSource source;
        Protection protection;
        bool rebuiltIsOwn;
        bool recordPageDamaged;
        bool replaced;
    };
    for (const Case& c : {Case{ExtentSource::kRecorded, Protection::kNone, true, false, true},
                          Case{ExtentSource::kAssumed, Protection::kNone, false, false, true},
                          Case{ExtentSource::kAssumed, Protection::kChecksum, true, false, true},
                          Case{ExtentSource::kAssumed, Protection::kChecksum, true, true, false},
                          Case{ExtentSource::kAssumed, Protection::kTornBits, true, false, false},
                          Case{ExtentSource::kAssumed, Protection::kNone, true, false, false}}) {
        std::vector<std::uint8_t> page = fixtures::BuildDatabaseFile(Spec(500, c.protection));
        // Cuts the file down to its page 60 alone, the bytes the record's extents would deliver.
        page.erase(page.begin(), page.begin() + 60 * static_cast<std::ptrdiff_t>(kPageSize));
        page.resize(kPageSize);
        // The rebuilt page is either the file's own page 60 or a zero page, and in both cases one
        // byte is flipped so it never equals the record's page.
        std::vector<std::uint8_t> rebuilt = c.rebuiltIsOwn ? page : std::vector<std::uint8_t>(kPageSize, 0);
        rebuilt[kPageSize - 100] ^= 1;
        // Damaging the record's page makes even a checksummed page fail, so it may not replace.
        if (c.recordPageDamaged)
            page[kPageSize - 200] ^= 1;
        const FileSystemRecord record = ThreeExtentRecord(c.source);
        RecordPlacement placement;
        placement.record = &record;
        // The arguments are the placement, the page number, the record's bytes, then the rebuilt
        // bytes.
        EXPECT_EQ(RecordPageMayReplace(placement, 60, PageBytes(page.data(), kPageSize),
                                       PageBytes(rebuilt.data(), kPageSize)),
                  c.replaced)
            << static_cast<int>(c.source) << " " << static_cast<int>(c.protection) << " " << c.rebuiltIsOwn
            << " " << c.recordPageDamaged;
    }

    // The overlay keeps such a page as the pages rebuilt it and says why.
    const std::vector<std::uint8_t> torn = fixtures::BuildDatabaseFile(Spec(500, Protection::kTornBits));
    const FileSystemRecord record = ThreeExtentRecord(ExtentSource::kAssumed);
    Prepare(torn, record);
    RecordPlacement placement = JudgeRecordPlacement(record, Inputs());
    ASSERT_TRUE(placement.IsPlaced(60));
    // The rebuilt file differs from the record only in page 60. With torn-bit protection the case
    // table says assumed extents may not replace it.
    std::vector<std::uint8_t> rebuilt = torn;
    rebuilt[60 * kPageSize + 5000] ^= 1;
    fixtures::TempDir dir;
    fixtures::WriteBytes(dir / "rebuilt.mdf", rebuilt);
    // The overlay reads the placed pages through the same callback as the judgement and writes
    // them into the file at the given path.
    const RecordOverlay overlay =
        OverlayRecordPages((dir / "rebuilt.mdf").string(), placement, Inputs().read);
    ASSERT_TRUE(overlay.Succeeded()) << overlay.error;
    EXPECT_EQ(overlay.pagesChanged, 0);
    EXPECT_EQ(fixtures::ReadBytes(dir / "rebuilt.mdf"), rebuilt);
    // Overlaying also updates the placement's verdict for page 60, so the reason it was kept stays
    // visible afterwards.
    EXPECT_EQ(placement.verdicts[60], RecordPageVerdict::kPagesRebuiltItOtherwise);
}

TEST_F(RecordPlacementTest, PagesBeyondTheRecordOrUnreadableAreLeftToThePages) {
    FileSystemRecord record = ThreeExtentRecord();
    Prepare(file, record);
    // Sector 9050 is 50 sectors into the third run, file sector 1498, which lies in page 93
    // (1488..1503).
    disk.FailSector(9050);               // in page 93
    // The last run now ends at file sector 1548, inside page 96 (1536..1551). Page 96 is
    // incomplete and counts as beyond the record, along with every page after it.
    record.extents.back().sectors = 100; // the record ends within page 96
    const RecordPlacement placement = JudgeRecordPlacement(record, Inputs());
    EXPECT_EQ(PagesWith(placement, RecordPageVerdict::kBeyondRecord), Range(96, kPages));
    EXPECT_EQ(PagesWith(placement, RecordPageVerdict::kUnreadable), std::vector<std::int64_t>{93});
}

TEST_F(RecordPlacementTest, TheBestRecordStartingAtPageZeroIsChosen) {
    const FileSystemRecord good = ThreeExtentRecord();
    Prepare(file, good);
    FileSystemRecord reused = good;
    // Moving the second run to 12000 leaves pages 51..90 pointing at empty disk. The record still
    // starts at 1000, so it competes with the good one.
    reused.extents[1].startSector = 12000; // points at nothing of the file
    FileSystemRecord elsewhere = good;
    // A record starting at 3000 finds no page 0 there, so BestRecordPlacement for 3000 has nothing
    // to choose.
    elsewhere.extents[0].startSector = 3000;
    const std::vector<FileSystemRecord> records{reused, elsewhere, good};
    const std::optional<RecordPlacement> best = BestRecordPlacement(records, 1000, Inputs());
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(best->record, &records[2]);
    // Only the reused and the good records start at sector 1000.
    EXPECT_EQ(RecordsStartingAt(records, 1000).size(), 2u);
    EXPECT_FALSE(BestRecordPlacement(records, 3000, Inputs()).has_value()) << "no page 0 where it begins";
    // Page 60 starts at file sector 960, which is 152 sectors into the second run, so on disk it
    // is at 5152 and not at the run's start of 5000.
    EXPECT_TRUE(RecordPlacesPageAt(good, 60, 5000 + (60 * 16 - 808)));
    EXPECT_FALSE(RecordPlacesPageAt(good, 60, 5000));
}

} // namespace
} // namespace vorthal
