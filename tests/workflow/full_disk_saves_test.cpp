// Every save of the session on a file system that fills up in the middle of it: the save says it
// failed and why, the file saved before under that name stays as it was, and no partial file is
// left beside it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assembly/mdf_builder.h"
#include "tests/fixtures/disk_images.h"
#include "tests/workflow/session_fixture.h"

namespace vorthal {
namespace {

namespace fs = std::filesystem;

// A session whose saves outgrow 256 KiB: 5,000 fragment lines, the first one of 64 pages.
std::unique_ptr<Session> LargeSession() {
    auto session = fixtures::SessionOver(fixtures::SyntheticImage(2048).bytes());
    session->fragments.Append("1|0|1024|512|0|64| |Y|");
    for (int i = 2; i <= 5000; ++i)
        session->fragments.Append(std::to_string(i) + "|1100|1116|8|70|71| |Y|");
    return session;
}

struct SaveCase {
    const char* name;
    // Saves to `target`; what the save said about its failure ("" when it said it succeeded).
    std::function<std::string(Session&, const fs::path& target, fixtures::RecordingObserver&)> save;
};

const SaveCase kSaves[] = {
    {"scan info file",
     [](Session& session, const fs::path& target, fixtures::RecordingObserver&) {
         const std::optional<ScanInfoError> error = session.SaveScanInfo(target);
         return error ? error->Describe() : std::string();
     }},
    {"content file",
     [](Session& session, const fs::path& target, fixtures::RecordingObserver& observer) {
         return session.SaveContentFile(target, observer) ? std::string() : observer.messages.back().text;
     }},
    {"rebuilt file",
     [](Session& session, const fs::path& target, fixtures::RecordingObserver& observer) {
         const std::vector<FragmentNumbers> rows{*session.fragments.Numbers(0)};
         const MdfBuildResult result =
             BuildMdf({rows, "c:\\shop.mdf", 64, 8, {}, nullptr}, session, observer,
                      [&](const std::string&) { return std::optional(target.string()); });
         EXPECT_EQ(result.status, MdfBuildResult::Status::kWriteFailed);
         return result.Succeeded() ? std::string() : result.error;
     }},
};

TEST(FullDiskSaves, AFailedSaveLeavesThePreviousFileAsItWas) {
    fixtures::TempDir dir;
    fs::create_directories(dir / "small");
    fixtures::Mount mount("tmpfs", dir / "small", "tmpfs", "size=256k");
    if (!mount.Mounted())
        GTEST_SKIP() << "no small file system here: " << mount.reason();
    const std::vector<std::uint8_t> previous = fixtures::PatternBytes(10000, 9);
    const fs::path target = dir / "small" / "saved";
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.name);
        fixtures::WriteBytes(target, previous);
        auto session = LargeSession();
        fixtures::RecordingObserver observer;
        const std::string said = c.save(*session, target, observer);
        EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
        EXPECT_EQ(fixtures::ReadBytes(target), previous);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "small"), fs::directory_iterator()), 1);
    }
}

} // namespace
} // namespace vorthal
