// Every writer refuses to write over what the session reads, before anything is opened for
// writing: the scan info and content saves, the builder and both ways of extraction, over the
// image being read and over the content file in use.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assembly/extraction.h"
#include "assembly/mdf_builder.h"
#include "disk/linux_devices.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/recording_observer.h"
#include "workflow/session.h"

namespace vorthal {
namespace {

namespace fs = std::filesystem;

// What a writer said when it was refused.
using Writer = std::function<std::string(Session&, const fs::path& output, fixtures::RecordingObserver&)>;

// Returns an empty string when nothing was reported. The find checks in the tests then fail on
// that text instead of reading past an empty vector.
std::string LastMessage(const fixtures::RecordingObserver& observer) {
    return observer.messages.empty() ? std::string() : observer.messages.back().text;
}

// This row carries the same numbers as the fragment line that SetUp appends.
const std::vector<FragmentNumbers> kRows{{1, 0, 32, 16, 0, 2}};

// The first callback answers a file prompt with `output`, and the second answers a folder prompt
// with its parent folder. Extraction to per-fragment files therefore writes into the folder that
// holds the image.
ExtractionDialogs DialogsTo(const fs::path& output) {
    return {
        [output](const std::string&, const std::string&) {
            return std::optional<std::string>(output.string());
        },
        [output](const std::string&) { return std::optional<std::string>(output.parent_path().string()); }};
}

struct WriterCase {
    const char* name;
    Writer write;
};

const WriterCase kWriters[] = {
    {"scan info file",
     [](Session& session, const fs::path& output, fixtures::RecordingObserver&) {
         const std::optional<ScanInfoError> error = session.SaveScanInfo(output);
         return error ? error->Describe() : std::string();
     }},
    {"content file",
     [](Session& session, const fs::path& output, fixtures::RecordingObserver& observer) {
         EXPECT_FALSE(session.SaveContentFile(output, observer));
         return LastMessage(observer);
     }},
    {"rebuilt file",
     [](Session& session, const fs::path& output, fixtures::RecordingObserver& observer) {
         const MdfBuildResult result =
             BuildMdf({kRows, "c:\\x.mdf", 2, 8, {}, nullptr}, session, observer,
                      [&](const std::string&) { return std::optional(output.string()); });
         // A refused path must report kCannotCreate, which is distinct from the write failure that
         // the full disk test expects.
         EXPECT_EQ(result.status, MdfBuildResult::Status::kCannotCreate);
         return LastMessage(observer);
     }},
    {"combined extraction",
     [](Session& session, const fs::path& output, fixtures::RecordingObserver& observer) {
         EXPECT_EQ(ExtractToCombinedFile(kRows, false, 8, session, observer, DialogsTo(output)).outcome,
                   ExtractionOutcome::kCannotCreate);
         return LastMessage(observer);
     }},
    {"one file per fragment, named 0.hex by its start sector",
     [](Session& session, const fs::path& output, fixtures::RecordingObserver& observer) {
         EXPECT_EQ(ExtractToFragmentFiles(kRows, session, observer, DialogsTo(output)).outcome,
                   ExtractionOutcome::kCannotCreate);
         return LastMessage(observer);
     }},
};

class WritersRefuseTheSource : public ::testing::Test {
  protected:
    // Marks the image as the chosen source directly, with 64 sectors as both its size and its read
    // bound, matching the 64 sectors of pattern bytes written to it.
    void SetUp() override {
        fixtures::WriteBytes(image, bytes);
        session->dataSource.sourceChosen = true;
        session->dataSource.devicePath = image.string();
        session->dataSource.sizeSectors = 64;
        session->dataSource.readBound = 64;
        session->fragments.Append("1|0|32|16|0|2| |Y|");
    }

    fixtures::TempDir dir;
    // The image is named 0.hex so that extracting one file per fragment, which names files by
    // start sector, lands on the image itself.
    const fs::path image = dir / "0.hex";
    const std::vector<std::uint8_t> bytes = fixtures::PatternBytes(64 * kSectorSize, 7);
    // No device of the machine is listed: the session reads image files only.
    std::unique_ptr<Session> session =
        std::make_unique<Session>(std::make_unique<LinuxDevicePlatform>(dir / "no-sysfs", dir / "no-dev"));
};

TEST_F(WritersRefuseTheSource, NoWriterOpensTheImageBeingRead) {
    for (const WriterCase& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        fixtures::RecordingObserver observer;
        // Each writer is aimed at the image. Its message must name the refused path, and the image
        // must still hold the exact bytes that SetUp wrote.
        const std::string said = writer.write(*session, image, observer);
        EXPECT_NE(said.find("refused to write " + image.string()), std::string::npos) << said;
        EXPECT_EQ(fixtures::ReadBytes(image), bytes);
    }
}

TEST_F(WritersRefuseTheSource, NoWriterOpensTheContentFileInUse) {
    fixtures::RecordingObserver observer;
    // The content file is first saved and then opened, with the open asserted to return false,
    // before any writer is aimed at it.
    ASSERT_TRUE(session->SaveContentFile(dir / "spcontent", observer));
    ASSERT_FALSE(session->OpenContentFile(dir / "spcontent"));
    const std::vector<std::uint8_t> content = fixtures::ReadBytes(dir / "spcontent");
    for (const WriterCase& writer : kWriters) {
        // The per-fragment extraction chooses its own file name, so the given path never reaches
        // it.
        if (std::string(writer.name).find("0.hex") != std::string::npos)
            continue; // names its own file
        SCOPED_TRACE(writer.name);
        // One observer is shared by all writers here, and each check reads the newest message.
        const std::string said = writer.write(*session, dir / "spcontent", observer);
        EXPECT_NE(said.find("refused to write"), std::string::npos) << said;
        EXPECT_EQ(fixtures::ReadBytes(dir / "spcontent"), content);
    }
}

} // namespace
} // namespace vorthal
