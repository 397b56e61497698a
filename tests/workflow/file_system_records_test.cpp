// The file-system records of a real volume through a scan and the automatic workflow: a
// quick-formatted NTFS volume whose old record places the database (also when the scan was
// resumed past the record), and a deleted FAT32 entry whose clusters another file took
// afterwards, which must not bring that file's bytes into the rebuilt database.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/bytes.h"

#include "disk/linux_devices.h"
#include "disk/source_selection.h"
#include "scan/fragment_line.h"
#include "tests/fixtures/database_builder.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/recording_observer.h"
#include "tests/workflow/session_fixture.h"
#include "workflow/recover.h"

namespace vorthal {
namespace {

// Builds a database image whose one object starts at page 40, so the object holds pages minus 40
// pages: 8 for the 48-page database below and 24 for the 64-page one. The IAM page sits at 34,
// before the object's first page.
std::vector<std::uint8_t> GeneratedDatabase(std::int32_t pages) {
    fixtures::DatabaseSpec spec;
    spec.pages = pages;
    spec.path = u"D:\\Shop\\Sales.mdf";
    spec.objects = {{.objectId = 700, .iamPage = 34, .firstPage = 40, .pageCount = pages - 40}};
    return fixtures::BuildDatabaseFile(spec);
}

// A session over a partition image, scanned over the whole volume.
class VolumeSession {
  public:
    // The platform is pointed at a "no-sysfs" folder beside the image, where no machine devices
    // are found. The chooser's single true answer goes to the one question the selection asks.
    explicit VolumeSession(const std::filesystem::path& image)
        : session(std::make_unique<LinuxDevicePlatform>(image.parent_path() / "no-sysfs")) {
        fixtures::RecordingObserver chooser;
        chooser.answers = {true}; // a partition image
        SourceSelection selection = session.Selection(chooser);
        // The scan bounds and step are read back from the session's source controls after the
        // image is chosen. They are dereferenced without a check, so the test relies on those
        // fields parsing as integers. With freeSpaceOnly false, the whole volume is read, not only
        // its free space.
        chosen = ChooseImageFile(selection, *session.deviceOpener, image.string());
        options.beginSector = *ParseInt64Text(session.sourceControls.edtbegin);
        options.endSector = *ParseInt64Text(session.sourceControls.edtend);
        options.step = *ParseInt64Text(session.sourceControls.edtsecs);
        options.freeSpaceOnly = false;
    }
    ScanEnd Scan(const ScanContinuation& continuation = {}) {
        // Cleared before every run, so that repeated Scan calls on one session begin with the same
        // flag value. The resumed test depends on this because it scans the same session twice.
        session.scanStopped = false;
        return session.RunScan(options, observer, continuation);
    }
    std::vector<FileRecovery> Recover(const std::string& output, bool withRecords) {
        // Recovery goes from the session's fragment lines and page order index. The output prompt
        // is answered with `output` every time, so each call writes exactly where the test names.
        RecoverInputs inputs{session.fragments,
                             session.pageOrderIndex,
                             session,
                             session.dataSource.sectorsPerCluster,
                             false,
                             recoverObserver,
                             std::nullopt};
        // Only with records do the inputs get the session's file-system records and a reader of
        // source ranges. Without them, the rebuild works from the pages the scan found.
        if (withRecords) {
            inputs.records = &session.fileSystemRecords;
            inputs.recordReader = session.SourceRangeReader();
        }
        return RecoverDatabaseFiles(inputs, std::nullopt,
                                    [&](const std::string&) { return std::optional<std::string>(output); });
    }
    // Finds a record by exact name by searching the whole list, and returns null when none
    // matches. The pointer aims into session.fileSystemRecords and stays valid only while that
    // vector is not changed, such as by another scan on the same session.
    const FileSystemRecord* Record(const std::string& name) const {
        for (const FileSystemRecord& record : session.fileSystemRecords)
            if (record.name == name)
                return &record;
        return nullptr;
    }

    Session session;
    ScanOptions options;
    fixtures::RecordingScanObserver observer;
    fixtures::RecordingObserver recoverObserver;
    bool chosen = false;
};

TEST(FileSystemRecordsInTheWorkflow, QuickFormattedNtfsRecordIsFoundByTheScanAlsoWhenResumed) {
    fixtures::TempDir dir;
    const auto image = dir / "ntfs.img";
    const std::vector<std::uint8_t> database = GeneratedDatabase(48);
    const auto made = fixtures::MakeNtfsWithDeletedFragmentedFile(image, dir.path(), database, "Sales.mdf");
    // The fixture reports a missing prerequisite as a message that begins with "skip: " (rfind at
    // position 0 is a prefix test). Any other message falls through to the next assertion and
    // fails the test.
    if (made && made->rfind("skip: ", 0) == 0)
        GTEST_SKIP() << *made;
    ASSERT_EQ(made, std::nullopt);
    ASSERT_EQ(fixtures::QuickFormatNtfs(image, 4), std::nullopt);

    VolumeSession scanned(image);
    ASSERT_TRUE(scanned.chosen);
    ASSERT_EQ(scanned.Scan(), ScanEnd::kCompleted);
    const FileSystemRecord* record = scanned.Record("Sales.mdf");
    ASSERT_NE(record, nullptr) << "the old record lies outside the new table, in sectors the scan read";
    const std::vector<FileRecovery> files = scanned.Recover(dir / "out.mdf", true);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files[0].Succeeded()) << files[0].failure;
    EXPECT_EQ(fixtures::ReadBytes(dir / "out.mdf"), database);
    ASSERT_TRUE(files[0].record.has_value());
    // All 48 pages of the database are placed through the record's overlay, and not only the
    // object pages from 40 on.
    EXPECT_EQ(files[0].record->overlay.pagesPlaced, 48);

    // A scan resumed past the record's sectors never shows them to the search; the sectors
    // before the resume are read for it when a database file has no record.
    VolumeSession resumed(image);
    // Records are off for the first full scan, so that scan adds no record. Finding one after the
    // resumed scan then shows that the resumed run produced it.
    resumed.session.useFileSystemRecords = false;
    ASSERT_EQ(resumed.Scan(), ScanEnd::kCompleted);
    resumed.session.useFileSystemRecords = true;
    // Resumes 8 sectors before the end bound, and passes the current fragment count so the resumed
    // run continues after the lines the first scan already has.
    const ScanProgress nearTheEnd{resumed.options.endSector - 8, 0,
                                  static_cast<std::int32_t>(resumed.session.fragments.Count())};
    ASSERT_EQ(resumed.Scan({nearTheEnd, nullptr}), ScanEnd::kCompleted);
    ASSERT_NE(resumed.Record("Sales.mdf"), nullptr);
    // The record from the first session is still valid here because `scanned` lives until the end
    // of the test. Equal extent counts tie the resumed record to the one the complete scan found.
    EXPECT_EQ(resumed.Record("Sales.mdf")->extents.size(), record->extents.size());
}

TEST(FileSystemRecordsInTheWorkflow, AnNtfsTableThatCannotBeReadIsSaidInTheScanLog) {
    if (!fixtures::ToolAvailable("mkntfs"))
        GTEST_SKIP() << "mkntfs is needed";
    fixtures::TempDir dir;
    const auto image = dir / "ntfs.img";
    ASSERT_EQ(fixtures::MakeNtfsImage(image, 16, 4, "VORTHAL"), std::nullopt);
    std::vector<std::uint8_t> bytes = fixtures::ReadBytes(image);
    // The offset is the product of a 64-bit little-endian boot sector value, a boot sector byte
    // and the sector size. It is asserted to lie inside the image before fill_n writes at it.
    const std::uint64_t mftByte = LoadLE64(bytes.data() + 0x30) * bytes[0x0D] * kSectorSize;
    ASSERT_LT(mftByte, bytes.size());
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(mftByte), 2 * kSectorSize, 0); // its own record
    fixtures::WriteBytes(image, bytes);

    VolumeSession volume(image);
    ASSERT_TRUE(volume.chosen);
    ASSERT_EQ(volume.Scan(), ScanEnd::kCompleted);
    const std::vector<std::string>& log = volume.observer.ScanLog();
    // The exact wording of the log line is required, including the volume's starting sector.
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "NTFS volume at sector 0: the master file table's own record cannot be read"),
              log.end());
}

TEST(FileSystemRecordsInTheWorkflow, DeletedFatEntryWhoseClustersAnotherFileTookBringsNothingOfIt) {
    if (!fixtures::ToolAvailable("mkfs.vfat") || !fixtures::ToolAvailable("mshowfat"))
        GTEST_SKIP() << "mkfs.vfat and mtools are needed";
    fixtures::TempDir dir;
    const auto image = dir / "fat32.img";
    ASSERT_EQ(fixtures::MakeFat32Image(image, 258, 4, "VORTHAL"), std::nullopt);
    // The other file's entry goes into a folder, so that it does not take the deleted entry's slot.
    ASSERT_EQ(
        fixtures::RunCommand("MTOOLS_SKIP_CHECK=1 mmd -i " + fixtures::Quoted(image.string()) + " ::KEEP")
            .exitCode,
        0);
    // Ten 64 KiB fillers, each with its own pattern seed, lay out clusters so that deleting two of
    // them leaves two holes.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "FILL" + std::to_string(i) + ".BIN";
        fixtures::WriteBytes(dir / name, fixtures::PatternBytes(64 * 1024, static_cast<std::uint32_t>(i)));
        ASSERT_EQ(fixtures::CopyIntoFat32(image, dir / name, name), std::nullopt);
    }
    const std::uint32_t secondHole = fixtures::Fat32FirstCluster(image, "FILL6.BIN");
    ASSERT_GT(secondHole, 0u);
    for (const char* name : {"FILL2.BIN", "FILL6.BIN"})
        ASSERT_EQ(fixtures::DeleteFromFat32(image, name), std::nullopt);
    // The database goes into both holes and on after the last filler; then it is deleted and
    // another file takes the second hole.
    fixtures::WriteBytes(dir / "db", GeneratedDatabase(64));
    fixtures::SetFat32NextFreeCluster(image);
    ASSERT_EQ(fixtures::CopyIntoFat32(image, dir / "db", "SALES.MDF"), std::nullopt);
    ASSERT_EQ(fixtures::DeleteFromFat32(image, "SALES.MDF"), std::nullopt);
    const std::vector<std::uint8_t> other = fixtures::PatternBytes(64 * 1024, 99);
    fixtures::WriteBytes(dir / "other", other);
    // Setting the next free cluster just before the second hole steers the copy into that hole,
    // and the assertion that follows confirms that it did.
    fixtures::SetFat32NextFreeCluster(image, secondHole - 1);
    ASSERT_EQ(fixtures::CopyIntoFat32(image, dir / "other", "KEEP/OTHER.BIN"), std::nullopt);
    ASSERT_EQ(fixtures::Fat32FirstCluster(image, "KEEP/OTHER.BIN"), secondHole);

    VolumeSession volume(image);
    ASSERT_TRUE(volume.chosen);
    ASSERT_EQ(volume.Scan(), ScanEnd::kCompleted);
    // The deleted entry's record is looked up with an underscore in place of its first letter.
    ASSERT_NE(volume.Record("_ALES.MDF"), nullptr);
    const std::vector<FileRecovery> withRecord = volume.Recover(dir / "records.mdf", true);
    const std::vector<FileRecovery> pagesAlone = volume.Recover(dir / "pages.mdf", false);
    ASSERT_EQ(withRecord.size(), 1u);
    ASSERT_TRUE(withRecord[0].Succeeded()) << withRecord[0].failure;
    ASSERT_TRUE(pagesAlone[0].Succeeded()) << pagesAlone[0].failure;
    // With and without the record, the rebuilt bytes must match. The record's verdicts must
    // include kNotOwnPage, which shows it refused at least one page from the clusters that the
    // other file took.
    EXPECT_EQ(fixtures::ReadBytes(dir / "records.mdf"), fixtures::ReadBytes(dir / "pages.mdf"));
    ASSERT_TRUE(withRecord[0].record.has_value());
    ASSERT_TRUE(withRecord[0].record->verdicts.contains(RecordPageVerdict::kNotOwnPage));
    const std::vector<std::uint8_t> rebuilt = fixtures::ReadBytes(dir / "records.mdf");
    // Each whole page of the rebuilt file is compared with the first page of the other file's
    // pattern. A trailing partial page is left out because page plus kPageSize would pass the
    // size.
    for (std::size_t page = 0; page + kPageSize <= rebuilt.size(); page += kPageSize)
        EXPECT_FALSE(std::equal(other.begin(), other.begin() + kPageSize,
                                rebuilt.begin() + static_cast<std::ptrdiff_t>(page)))
            << "a page of the other file at " << page / kPageSize;
}

} // namespace
} // namespace vorthal
