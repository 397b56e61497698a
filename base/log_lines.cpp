/*
 * Builds progress lines by appending the local date and time to a phrase, and failure lines by
 * plain concatenation. Recognising a failure line works from the end: the last "sec" must be
 * followed by digits only, a run of digits must stand directly before it, and what precedes those
 * digits is the tag.
 */
#include "base/log_lines.h"

#include <ctime>
#include <cstdio>

namespace vorthal {

std::string ProgressLine(std::string_view phrase) {
    return ProgressLine(phrase, std::chrono::system_clock::now());
}

std::string ProgressLine(std::string_view phrase, std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    std::string line(phrase);
    // tm_year counts from 1900 and tm_mon from 0; day, month and hour are not padded, so 9 o'clock
    // gives "9:", not "09:".
    line += std::to_string(local.tm_year + 1900) + "/" + std::to_string(local.tm_mon + 1) + "/" +
            std::to_string(local.tm_mday) + " " + std::to_string(local.tm_hour) + ":";
    char minutesSeconds[8];
    std::snprintf(minutesSeconds, sizeof minutesSeconds, "%02d:%02d", local.tm_min, local.tm_sec);
    return line + minutesSeconds;
}

std::string FailureLine(std::string_view tag, SectorNumber sector, int failureCode) {
    return std::string(tag) + std::to_string(failureCode) + "sec" + std::to_string(sector);
}

bool IsFailureLine(std::string_view line) {
    const auto digitsAt = [&line](std::size_t from, std::size_t to) {
        return from < to && line.find_first_not_of("0123456789", from) >= to;
    };
    // rfind takes the last "sec", so a tag that itself contains "sec" is still parsed. For
    // "512error1sec2048": sec is 9 and digits fill 12 to the end.
    const std::size_t sec = line.rfind("sec");
    if (sec == std::string_view::npos || !digitsAt(sec + 3, line.size()))
        return false;
    const std::size_t code = line.find_last_not_of("0123456789", sec - 1);
    // code is 7 (the last 'r'), so tag is "512error". code + 1 == sec would mean no code digits at
    // all.
    if (code == std::string_view::npos || code + 1 == sec)
        return false;
    const std::string_view tag = line.substr(0, code + 1);
    return tag.ends_with("error") || tag.ends_with("errorhead");
}

} // namespace vorthal
