/*
 * Registers the scan and saved-scan options with CLI11 and turns their text into a ScanOptions and
 * a read deadline. Each numeric option stays text until it is parsed here, with the text that
 * source selection put in the session's SourceControls as the fallback, so defaults follow the
 * chosen source. ScanOptionsFrom must therefore run after a source has been chosen. The range is
 * checked before the step, page limit and file number are read.
 */
#include "cli/scan_arguments.h"

#include "cli/source_choice.h"
#include "disk/deadline_sector_device.h"
#include "scan/fragment_line.h"

namespace vorthal::cli {
namespace {

// The given text wins over the fallback, and whichever is used must parse. The error quotes that
// text, so it can name a fallback the user never typed.
std::int64_t NumberOption(const std::optional<std::string>& given, const std::string& name,
                          const std::string& fallback) {
    const std::string text = given.value_or(fallback);
    const std::optional<std::int64_t> value = ParseInt64Text(text);
    if (!value)
        throw UsageError(name + " needs a whole number, not '" + text + "'");
    return *value;
}

// A range past the end of the source would log every sector beyond it as unreadable and end
// as a scan that completed; one that runs backwards would scan nothing. Begin = end is an
// empty scan.
void CheckScanRange(const ScanOptions& scan, const std::string& sourceEnd) {
    // When the source's end does not parse, only the order of begin and end is checked. With an
    // end of "1000", --end 1000 passes because the end is exclusive, and --end 1001 is refused.
    const std::optional<std::int64_t> lastEnd = ParseInt64Text(sourceEnd);
    if (lastEnd && scan.endSector > *lastEnd)
        throw UsageError("--end " + std::to_string(scan.endSector) + " lies past the end of the source (" +
                         sourceEnd + ")");
    // Begin 500 with end 500 passes as an empty scan; begin 501 is refused.
    if (scan.beginSector > scan.endSector)
        throw UsageError("--begin " + std::to_string(scan.beginSector) + " lies past the end of the scan (" +
                         std::to_string(scan.endSector) + ")");
}

} // namespace

// Each option only fills its optional in `arguments`, so an option that is not given stays empty.
// Nothing is parsed until ReadDeadline or ScanOptionsFrom runs.
void AddScanOptions(CLI::App& commandLine, ScanArguments& arguments) {
    AddKindOption(commandLine, arguments.kind);
    AddValueOption(commandLine, "--begin", "N", arguments.begin,
                   "the first sector to scan (default: a partition's data area, else 0)");
    AddValueOption(commandLine, "--end", "N", arguments.end,
                   "the sector the scan stops before (default: the end of the source)");
    AddValueOption(commandLine, "--step", "N", arguments.step,
                   "sectors between the positions examined (default: the cluster size)");
    commandLine.add_flag(
        "--all-space", arguments.allSpace,
        "scan the clusters in use too (on FAT32 and NTFS the default is the\nfree space only)");
    AddValueOption(commandLine, "--file-id", "N", arguments.fileId,
                   "the file number of the pages looked for (default 1)");
    AddValueOption(commandLine, "--max-begin-page", "N", arguments.maxBeginPage,
                   "record only the fragments whose first page is below page N");
    AddValueOption(commandLine, "--read-timeout", "S", arguments.readTimeout,
                   "end the run when a read gets no answer within S seconds (default 120)");
    commandLine.add_flag("--no-fs-records", arguments.noFileSystemRecords,
                         "build the files from their pages alone, without the file-system\n"
                         "records that survive on the source");
}

std::chrono::milliseconds ReadDeadline(const ScanArguments& arguments) {
    // An absent option never reaches the parser, so the empty fallback below is never read.
    if (!arguments.readTimeout)
        return kDefaultReadDeadline;
    const std::int64_t seconds = NumberOption(arguments.readTimeout, "--read-timeout", "");
    // Allows 1 second up to one day; 90 becomes 90 s, returned as 90000 ms.
    if (seconds < 1 || seconds > 24 * 3600)
        throw UsageError("--read-timeout needs seconds from 1 to 86400");
    return std::chrono::seconds(seconds);
}

// Fallbacks come from the session's controls, so the same arguments can give different options on
// another source.
ScanOptions ScanOptionsFrom(const Session& session, const ScanArguments& arguments) {
    const SourceControls& controls = session.sourceControls;
    ScanOptions scan;
    scan.beginSector = NumberOption(arguments.begin, "--begin", controls.edtbegin);
    scan.endSector = NumberOption(arguments.end, "--end", controls.edtend);
    // The check uses the source's end even when --end is given, so --end can shorten the scan but
    // not extend it.
    CheckScanRange(scan, controls.edtend);
    scan.step = NumberOption(arguments.step, "--step", controls.edtsecs);
    // Free-space-only scanning needs the control both checked and enabled, and --all-space not
    // given; any one of these missing scans all clusters.
    scan.freeSpaceOnly = controls.chkfreespaceChecked && controls.chkfreespaceEnabled && !arguments.allSpace;
    // limitBeginPage is set only here, and the "0" fallback is never used because the option is
    // present.
    if (arguments.maxBeginPage) {
        scan.limitBeginPage = true;
        scan.maxBeginPage = NumberOption(arguments.maxBeginPage, "--max-begin-page", "0");
    }
    const std::int64_t fileId = NumberOption(arguments.fileId, "--file-id", "1");
    // The number must fit the 16-bit field, so 65535 passes and 65536 or -1 are refused.
    if (fileId < 0 || fileId > 0xFFFF)
        throw UsageError("--file-id must lie between 0 and 65535");
    scan.targetFileNumber = static_cast<std::uint16_t>(fileId);
    return scan;
}

void AddSavedScanOptions(CLI::App& commandLine, SavedScanArguments& arguments) {
    AddValueOption(commandLine, "--content", "CONTENTFILE", arguments.content,
                   "read the fragments from the content file saved with the scan");
    AddValueOption(commandLine, "--source", "SOURCE", arguments.source,
                   "read the fragments from the source that was scanned");
}

} // namespace vorthal::cli
