// The options that the commands which scan (scan, recover) share, and those that say where the
// fragments of a saved scan are read from (files, extract, recover), as given on the command
// line; the scan options that they make.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "workflow/session.h"

namespace vorthal::cli {

struct ScanArguments {
    std::optional<std::string> kind; // --kind partition|disk
    std::optional<std::string> begin;
    std::optional<std::string> end;
    std::optional<std::string> step;
    bool allSpace = false;
    std::optional<std::string> fileId;
    std::optional<std::string> maxBeginPage;
    std::optional<std::string> readTimeout; // seconds
    bool noFileSystemRecords = false;
};

// --kind, --begin, --end, --step, --all-space, --file-id, --max-begin-page, --read-timeout and
// --no-fs-records.
void AddScanOptions(CLI::App& commandLine, ScanArguments& arguments);

// How long one read of the source may take before the run ends with "stopped answering".
std::chrono::milliseconds ReadDeadline(const ScanArguments& arguments);

// The range, step and free-space default that source selection gave the session's source,
// changed by the arguments. Throws UsageError for a number that is none or out of range.
ScanOptions ScanOptionsFrom(const Session& session, const ScanArguments& arguments);

struct SavedScanArguments {
    std::optional<std::string> content; // --content: the fragment content file saved with the scan
    std::optional<std::string> source;  // --source: the source that was scanned
};

// --content and --source.
void AddSavedScanOptions(CLI::App& commandLine, SavedScanArguments& arguments);

} // namespace vorthal::cli
