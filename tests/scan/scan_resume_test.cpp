// A scan continued from any of its checkpoints ends with the fragments of a scan that ran
// through: checkpoints kept once per window, on STOP, and when a read ends the scan in the
// middle of a run.
#include <chrono>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/scan_checkpoint.h"
#include "disk/deadline_sector_device.h"
#include "tests/fixtures/database_builder.h"
#include "tests/fixtures/disk_images.h"
#include "tests/workflow/session_fixture.h"

namespace vorthal {
namespace {

using fixtures::FragmentLines;
using fixtures::RecordingScanObserver;
using fixtures::SessionOver;
using fixtures::SyntheticImage;
using fixtures::WholeRange;

// A checkpoint as Resumed needs it: the progress the scan handed to Save, plus the fragment lines
// listed at that moment, so that a fresh session can be put back into the same state.
struct Snapshot {
    ScanProgress progress;
    std::vector<std::string> lines;
};

// Keeps every checkpoint the scan asks for, in memory.
class RecordingCheckpoints final : public ScanCheckpoints {
  public:
    // Only a reference to the session's fragment list is held, so the list must outlive this
    // object; each Save reads the list as it stands at that call.
    explicit RecordingCheckpoints(const FragmentList& fragments) : fragments_(fragments) {}
    // Answers yes at every ask, so every chance the scan offers becomes a snapshot, with no
    // interval in between.
    bool Due() override { return true; }
    void Save(const ScanProgress& progress) override {
        // The lines are copied into the snapshot now, so rows the scan appends later do not alter
        // an earlier snapshot.
        saved.push_back({progress, FragmentLines(fragments_)});
    }
    std::vector<Snapshot> saved;

  private:
    const FragmentList& fragments_;
};

// Runs, joins across gaps, runs across window boundaries and a file start, over seven windows.
std::vector<std::uint8_t> ScannedImage() {
    // Each page spans 16 sectors; the runs at 12280, 24568 and 36856 start a few sectors before
    // the window boundaries at 12288, 24576 and 36864, so they cross them.
    SyntheticImage image(40000);
    fixtures::DatabaseSpec spec;
    spec.pages = 40;
    image.PutBytes(320, fixtures::BuildDatabaseFile(spec));
    image.PutRun(12280, 100, 30);
    image.PutRun(24568, 300, 12);
    image.PutRun(30000, 500, 20);
    // The run of pages 500 to 519 ends at 30320; page 525 at 30400 lies 80 sectors (5 pages)
    // further on, where its number places it, so it joins into one fragment.
    image.PutRun(30000 + 16 * 25, 525, 10);
    image.PutRun(36856, 900, 64);
    return image.bytes();
}

struct ScanResumeTest : ::testing::Test {
    std::vector<std::uint8_t> bytes = ScannedImage();
    std::vector<std::string> throughLines;

    // The reference is one uninterrupted scan: five lines, for the file start, the runs at 12280
    // and 24568, the joined runs at 30000, and the run at 36856.
    void SetUp() override {
        auto session = SessionOver(bytes);
        RecordingScanObserver observer;
        ASSERT_EQ(fixtures::Scan(*session, WholeRange(*session), observer), ScanEnd::kCompleted);
        throughLines = FragmentLines(session->fragments);
        ASSERT_EQ(throughLines.size(), 5u);
    }

    // The scan continued from `snapshot` on a new session.
    std::vector<std::string> Resumed(const Snapshot& snapshot) {
        // A new session is rebuilt only from the snapshot: its lines are appended as saved, then
        // the scan is given the saved progress and no checkpoint sink.
        auto session = SessionOver(bytes);
        for (const std::string& line : snapshot.lines)
            session->fragments.Append(line);
        RecordingScanObserver observer;
        // Each direct RunScan call here clears the stop flag first, since the same flag is what
        // the observers set to request STOP.
        session->scanStopped = false;
        EXPECT_EQ(session->RunScan(WholeRange(*session), observer, {snapshot.progress, nullptr}),
                  ScanEnd::kCompleted);
        return FragmentLines(session->fragments);
    }
};

TEST_F(ScanResumeTest, FromEveryWindowCheckpointTheScanEndsAsOneThatRanThrough) {
    auto session = SessionOver(bytes);
    RecordingCheckpoints checkpoints(session->fragments);
    RecordingScanObserver observer;
    session->scanStopped = false;
    // No progress to start from, and every checkpoint is handed to the recorder.
    ASSERT_EQ(session->RunScan(WholeRange(*session), observer, {std::nullopt, &checkpoints}),
              ScanEnd::kCompleted);
    EXPECT_EQ(FragmentLines(session->fragments), throughLines);
    // The count of 4 follows from this image and from how often the scan offers a checkpoint;
    // changing ScannedImage changes it.
    ASSERT_EQ(checkpoints.saved.size(), 4u);
    for (const Snapshot& snapshot : checkpoints.saved)
        EXPECT_EQ(Resumed(snapshot), throughLines) << "from position " << snapshot.progress.position;
}

// STOP after each fragment row: the checkpoint of the stop continues to the same end.
TEST_F(ScanResumeTest, FromTheCheckpointOfAStopAfterEveryRowTheScanEndsTheSame) {
    // Stops once after each possible row count, from 1 to all 5 reference rows.
    for (std::size_t rows = 1; rows <= throughLines.size(); ++rows) {
        auto session = SessionOver(bytes);
        RecordingCheckpoints checkpoints(session->fragments);
        RecordingScanObserver observer;
        observer.onRowAdded = [&](const std::string&) {
            if (observer.rows.size() == rows)
                session->scanStopped = true;
        };
        session->scanStopped = false;
        const ScanEnd end = session->RunScan(WholeRange(*session), observer, {std::nullopt, &checkpoints});
        // When the stop request comes with the last row at the last position, the scan reports
        // completion, and there is nothing left to resume.
        if (end == ScanEnd::kCompleted)
            continue; // the last row came with the last position
        ASSERT_EQ(end, ScanEnd::kStopped);
        // A stop must have left at least one checkpoint, and the latest one must hold the stop's
        // state.
        ASSERT_FALSE(checkpoints.saved.empty());
        EXPECT_EQ(Resumed(checkpoints.saved.back()), throughLines) << "stopped after row " << rows;
    }
}

// A checkpoint file is first kept one interval into the scan (a scan shorter than that writes
// none and waits on no flush to disk), at every chance with no interval, and always on STOP.
TEST_F(ScanResumeTest, ACheckpointFileIsKeptAfterItsIntervalOrOnAStop) {
    using std::chrono::hours;
    using std::chrono::milliseconds;
    // A one-hour interval without a stop writes nothing; a zero interval saves 4 times, as the
    // recorder does; a one-hour interval with a stop after the first row saves exactly once, on
    // the stop.
    const struct {
        milliseconds interval;
        bool stopAfterFirstRow;
        std::int64_t saved;
    } cases[] = {{hours(1), false, 0}, {milliseconds(0), false, 4}, {hours(1), true, 1}};
    for (const auto& c : cases) {
        fixtures::TempDir dir;
        auto session = SessionOver(bytes);
        // The warning callback turns any write warning into a test failure, so a failed save
        // cannot pass unnoticed.
        ScanCheckpointFile file(dir / "scan.checkpoint", {fixtures::kImagePath, 40000, WholeRange(*session)},
                                session->fragments, c.interval,
                                [](const std::string& warning) { ADD_FAILURE() << warning; });
        RecordingScanObserver observer;
        // Assigned rather than set to true: in the cases without a stop, each row writes false and
        // the scan runs on.
        observer.onRowAdded = [&](const std::string&) { session->scanStopped = c.stopAfterFirstRow; };
        session->scanStopped = false;
        const ScanEnd end = session->RunScan(WholeRange(*session), observer, {std::nullopt, &file});
        SCOPED_TRACE(testing::Message() << "interval " << c.interval.count() << " ms");
        EXPECT_EQ(end, c.stopAfterFirstRow ? ScanEnd::kStopped : ScanEnd::kCompleted);
        EXPECT_EQ(file.Saved(), c.saved);
        // The file exists exactly when at least one save happened, so a short scan leaves no file
        // behind.
        EXPECT_EQ(std::filesystem::exists(dir / "scan.checkpoint"), c.saved > 0);
        if (!c.stopAfterFirstRow)
            continue;
        FragmentList kept;
        // Loading fills `kept` with the stored lines; together with the stored progress, they must
        // resume to the reference lines.
        const auto loaded = LoadScanCheckpoint(dir / "scan.checkpoint", kept);
        ASSERT_TRUE(std::holds_alternative<LoadedCheckpoint>(loaded));
        EXPECT_EQ(Resumed({std::get<LoadedCheckpoint>(loaded).progress, FragmentLines(kept)}), throughLines);
    }
}

// A device that stops answering when a read reaches one sector.
class StallingOpener final : public DeviceOpener {
  public:
    StallingOpener(std::vector<std::uint8_t> bytes, SectorNumber stallAt)
        : bytes_(std::move(bytes)), stallAt_(stallAt) {}
    // Each open makes a new Device that refers to bytes_ rather than copying it, so the opener
    // must outlive every device it returns.
    std::unique_ptr<SectorDevice> OpenPath(const std::string&) override {
        return std::make_unique<Device>(bytes_, stallAt_);
    }
    std::unique_ptr<SectorDevice> OpenVolume(int) override { return nullptr; }

  private:
    struct Device final : SectorDevice {
        Device(const std::vector<std::uint8_t>& content, SectorNumber stallSector)
            : bytes(content), stallAt(stallSector) {}
        // Throws when the byte range from offset to end covers the first byte of the stall sector;
        // for example, stall sector 24576 stops any read that covers byte 12,582,912. Otherwise it
        // copies what lies before the image end.
        std::int64_t ReadAt(std::int64_t offset, MutableBytes destination) override {
            const std::int64_t end = offset + static_cast<std::int64_t>(destination.size());
            if (offset <= stallAt * 512 && stallAt * 512 < end)
                throw SourceNotAnswering("stopped answering");
            const std::int64_t available =
                std::min<std::int64_t>(end, static_cast<std::int64_t>(bytes.size())) - offset;
            // A read wholly past the image returns 0 bytes instead of failing; a read that
            // straddles the end returns only the bytes that exist.
            if (available <= 0)
                return 0;
            std::copy_n(bytes.begin() + offset, available, destination.begin());
            return available;
        }
        std::int64_t SizeBytes() const override { return static_cast<std::int64_t>(bytes.size()); }
        std::uint32_t ReportedSectorSize() const override { return 0; }
        const std::vector<std::uint8_t>& bytes;
        SectorNumber stallAt;
    };
    std::vector<std::uint8_t> bytes_;
    SectorNumber stallAt_;
};

// The window reads stall at the window start, the single reads inside a run at the run's page:
// the checkpoint holds the state before the position whose examination the failure cut short.
TEST_F(ScanResumeTest, AReadThatEndsTheScanLeavesACheckpointToContinueFrom) {
    // 24576 and 36864 are window starts, where whole-window reads stall; 30048 is page 502 of the
    // run at 30000, which stalls a single read inside the run.
    for (const SectorNumber stallAt :
         {SectorNumber{24576}, SectorNumber{36864}, SectorNumber{30000 + 16 * 3}}) {
        // The session is built by hand so that every device it opens is the stalling one; the data
        // source fields below describe a chosen 40000-sector source.
        auto session = std::make_unique<Session>(std::make_unique<StallingOpener>(bytes, stallAt));
        session->dataSource.sourceChosen = true;
        session->dataSource.devicePath = fixtures::kImagePath;
        session->dataSource.sizeSectors = session->dataSource.readBound = 40000;
        RecordingCheckpoints checkpoints(session->fragments);
        RecordingScanObserver observer;
        session->scanStopped = false;
        // The exception leaves RunScan, yet the latest checkpoint must still continue to the
        // reference lines.
        EXPECT_THROW(session->RunScan(WholeRange(*session), observer, {std::nullopt, &checkpoints}),
                     SourceNotAnswering);
        ASSERT_FALSE(checkpoints.saved.empty());
        EXPECT_EQ(Resumed(checkpoints.saved.back()), throughLines) << "stalled at " << stallAt;
    }
}

TEST(ScanCheckpointFile, KeepsEverythingAScanNeedsToContinueAndRefusesOtherScans) {
    fixtures::TempDir dir;
    ScanIdentity identity{"/dev/sdz", 80000, {}};
    identity.options.endSector = 80000;
    identity.options.freeSpaceOnly = true;
    identity.options.limitBeginPage = true;
    identity.options.maxBeginPage = 4000;
    identity.options.targetFileNumber = 3;
    FragmentList fragments;
    fragments.Append("1|320|960|320|0|40|C:\\Data\\fixture.mdf(0.31 MB)|Y|");
    fragments.Append("2|12280|12760|240|100|130| |N|");
    const ScanProgress progress{.position = 24576, .runEnd = 12760, .fragmentNumber = 2};
    // The checkpoint path is the given file name with ".checkpoint" appended to it.
    const std::filesystem::path path = CheckpointPathFor(dir / "scan.info");
    EXPECT_EQ(path.filename(), "scan.info.checkpoint");
    // A successful save gives an empty or false result, so ASSERT_FALSE fails on any error.
    ASSERT_FALSE(SaveScanCheckpoint(path, identity, progress, fragments));

    FragmentList read;
    const auto loaded = LoadScanCheckpoint(path, read);
    ASSERT_TRUE(std::holds_alternative<LoadedCheckpoint>(loaded)) << std::get<1>(loaded);
    const LoadedCheckpoint& checkpoint = std::get<LoadedCheckpoint>(loaded);
    EXPECT_EQ(checkpoint.progress, progress);
    // Empty when the identities agree; otherwise a sentence naming the differing field with the
    // kept value and this scan's value.
    EXPECT_FALSE(CheckpointMismatch(checkpoint.identity, identity));
    EXPECT_EQ(FragmentLines(read), FragmentLines(fragments));

    const struct {
        void (*change)(ScanIdentity&);
        const char* expected;
    } mismatches[] = {
        {[](ScanIdentity& i) { i.source = "/dev/sdy"; },
         "the checkpoint was kept for source /dev/sdz, this scan has /dev/sdy"},
        {[](ScanIdentity& i) { i.sourceSectors = 1; },
         "the checkpoint was kept for a source of sectors 80000, this scan has 1"},
        {[](ScanIdentity& i) { i.options.step = 1; }, "the checkpoint was kept for step 8, this scan has 1"},
        {[](ScanIdentity& i) { i.options.maxBeginPage = 5; },
         "the checkpoint was kept for largest begin page 4000, this scan has 5"},
        {[](ScanIdentity& i) { i.options.freeSpaceOnly = false; },
         "the checkpoint was kept for free space only yes, this scan has no"},
        {[](ScanIdentity& i) { i.options.targetFileNumber = 1; },
         "the checkpoint was kept for file number 3, this scan has 1"},
    };
    // Each case changes one field of a copy, so the message names only that field; the step text
    // shows the default options carry step 8.
    for (const auto& m : mismatches) {
        ScanIdentity other = identity;
        m.change(other);
        EXPECT_EQ(CheckpointMismatch(checkpoint.identity, other).value_or(""), m.expected);
    }
}

TEST(ScanCheckpointFile, ADamagedCheckpointIsRefusedAndTheListStaysAsItWas) {
    fixtures::TempDir dir;
    FragmentList fragments;
    fragments.Append("1|320|960|320|0|40| |Y|");
    ASSERT_FALSE(SaveScanCheckpoint(dir / "c", {"/dev/sdz", 80000, {}}, {}, fragments));
    // The bytes of a valid one-line checkpoint, the base from which the damaged variants are cut.
    const std::string good = [&] {
        const std::vector<std::uint8_t> bytes = fixtures::ReadBytes(dir / "c");
        return std::string(bytes.begin(), bytes.end());
    }();
    const std::string notACheckpoint = "not a scan checkpoint";
    // The first three cases fail the first-line check; the rest pass it but are truncated before
    // "lines", have a non-numeric position, hold more lines than the count they state, or end with
    // a line that is not hexadecimal.
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", notACheckpoint},
        {"1|320|960|320|0|40| |Y|\r\n", notACheckpoint},          // a scan info line
        {std::string(std::size_t{1} << 20, 'v'), notACheckpoint}, // one endless line
        {good.substr(0, good.find("lines")), "\"lines\" expected"},
        {std::string(good).replace(good.find("position 0"), 10, "position x"),
         "\"position\" is not a number"},
        {good + good.substr(good.rfind("\r\n", good.size() - 3) + 2), "holds 2 fragment lines, not 1"},
        {good + "XYZ\r\n", "line 16: not valid hexadecimal text"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
        fixtures::WriteBytes(dir / "damaged", bytes);
        // Anything past the first line is the checkpoint's own damage, to be said as such.
        EXPECT_EQ(IsScanCheckpoint(dir / "damaged"), c.reason != notACheckpoint) << c.reason;
        FragmentList kept;
        kept.Append("7|0|16|8|3|4| |Y|");
        const auto loaded = LoadScanCheckpoint(dir / "damaged", kept);
        ASSERT_TRUE(std::holds_alternative<std::string>(loaded)) << c.reason;
        EXPECT_NE(std::get<std::string>(loaded).find(c.reason), std::string::npos)
            << std::get<std::string>(loaded);
        // A refused load leaves the target list exactly as it was, with its earlier line intact.
        EXPECT_EQ(FragmentLines(kept), std::vector<std::string>{"7|0|16|8|3|4| |Y|"});
    }
}

} // namespace
} // namespace vorthal
