// The report is JSON that a strict reader takes: names come back as they were recorded, and
// bytes that are not UTF-8 (a FAT short name in a DOS code page) as U+FFFD instead of making
// the whole report unreadable.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/command_line.h"
#include "cli/json_report.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal::cli {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

FileRecovery RecoveryNamed(const std::string& fileName, const std::string& recordName) {
    FileRecovery file;
    file.fileName = fileName;
    file.notes = {"a \"quoted\" note\nover two lines", "\x01 a control byte"};
    file.record = RecordUse{};
    file.record->name = recordName;
    return file;
}

TEST(JsonReport, NamesComeBackAsRecordedAndStrayBytesAsReplacementCharacters) {
    const fixtures::TempDir dir;
    const std::string fileName = "C:\\data\\\"shop\"\t数据.mdf";
    WriteJsonReport((dir / "report.json").string(), {RecoveryNamed(fileName, "\xCA\xFD\xBE\xDD.MDF")});

    const std::vector<std::uint8_t> bytes = fixtures::ReadBytes(dir / "report.json");
    const nlohmann::json file = nlohmann::json::parse(bytes.begin(), bytes.end())["files"][0]; // strict UTF-8
    EXPECT_EQ(file["file_name"], fileName);
    EXPECT_EQ(file["notes"], nlohmann::json(RecoveryNamed("", "").notes));
    EXPECT_EQ(file["file_system_record"]["name"],
              kReplacement + kReplacement + kReplacement + kReplacement + ".MDF");
}

TEST(JsonReport, AReportThatCannotBeWrittenFailsTheRun) {
    const fixtures::TempDir dir;
    EXPECT_THROW(WriteJsonReport((dir / "no-such-folder" / "report.json").string(), {FileRecovery{}}),
                 CommandFailure);
}

} // namespace
} // namespace vorthal::cli
