/*
 * Checks the text of log lines: a failure line is its tag, "1sec" and a decimal sector joined with
 * no blanks, IsFailureLine accepts only that exact shape, and a progress line appends local date
 * and time directly to its phrase.
 */
#include "base/log_lines.h"

#include <ctime>

#include <gtest/gtest.h>

namespace vorthal {
namespace {

TEST(LogLines, FailureLineJoinsTagCodeAndSectorWithoutBlanks) {
    // A sector past the 32-bit range must still print in full.
    EXPECT_EQ(FailureLine("512error", 2048), "512error1sec2048");
    EXPECT_EQ(FailureLine("8192errorhead", 5'000'000'000LL), "8192errorhead1sec5000000000");
}

TEST(LogLines, FailureLinesAreToldFromOtherLines) {
    for (const char* line : {"512error1sec2048", "8192errorhead1sec0", "8192error1sec5000000000"})
        EXPECT_TRUE(IsFailureLine(line)) << line;
    // Rejected: a missing or non-numeric sector, a missing "1sec" or tag, trailing non-digits, a
    // minus sign and the empty line.
    for (const char* line : {"找到碎片号12", "512error1sec", "512errorsec12", "1sec2048", "512error1sec20x",
                             "完成", "8192error1sec-5", ""})
        EXPECT_FALSE(IsFailureLine(line)) << line;
}

TEST(LogLines, ProgressLinePutsLocalDateAndTimeDirectlyAfterThePhrase) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 4;
    local.tm_sec = 3;
    // A value of -1 lets mktime decide daylight saving, so the time read back matches these
    // fields.
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    // Month, day and hour carry no leading zero, minutes and seconds have two digits, and one
    // blank separates date from time.
    EXPECT_EQ(ProgressLine("开始扫描", when), "开始扫描2026/1/5 9:04:03");
}

} // namespace
} // namespace vorthal
