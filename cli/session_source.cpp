#include "cli/session_source.h"

#include <iostream>

#include "cli/source_choice.h"
#include "cli/terminal_progress.h"
#include "disk/linux_devices.h"
#include "scan/fragment_line.h"
#include "workflow/file_system_records.h"

namespace vorthal::cli {
namespace {

// Scan log lines and messages on standard error, the gauge as progress on a terminal under the
// name of the work; the fragment rows of the window are not shown.
class CliScanObserver final : public ScanObserver {
public:
    explicit CliScanObserver(const char* work) : progress_(work) {}
    void AppendLog(LogPane, const std::string& line) override {
        progress_.Clear();
        std::cerr << line << '\n';
    }
    void ClearLog(LogPane) override {}
    void SetGauge(int percent) override { progress_.Show(percent); }
    void SetStatus(const std::string&) override {}
    void ShowMessage(const std::string& title, const std::string& text, MessageIcon) override {
        progress_.Clear();
        std::cerr << title << ": " << text << '\n';
        lastMessage = text;
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void FragmentRowAdded(const std::string&) override {}
    void LastFragmentRowRemoved() override {}

    std::string lastMessage;

private:
    TerminalProgress progress_;
};

std::int64_t NumberOption(const ParsedOptions& options, const std::string& name, const std::string& fallback) {
    const std::string text = options.Value(name).value_or(fallback);
    const std::optional<std::int64_t> value = ParseInt64Text(text);
    if (!value) throw UsageError(name + " needs a whole number, not '" + text + "'");
    return *value;
}

// A range past the end of the source would log every sector beyond it as unreadable and end
// as a scan that completed; one that runs backwards would scan nothing. Begin = end is an
// empty scan.
void CheckScanRange(const ScanOptions& scan, const std::string& sourceEnd) {
    const std::optional<std::int64_t> lastEnd = ParseInt64Text(sourceEnd);
    if (lastEnd && scan.endSector > *lastEnd)
        throw UsageError("--end " + std::to_string(scan.endSector) + " lies past the end of the source (" +
                         sourceEnd + ")");
    if (scan.beginSector > scan.endSector)
        throw UsageError("--begin " + std::to_string(scan.beginSector) + " lies past the end of the scan (" +
                         std::to_string(scan.endSector) + ")");
}

std::string ScanEndText(ScanEnd end) {
    switch (end) {
    case ScanEnd::kStopped: return "the scan was stopped";
    case ScanEnd::kFreeSpaceMapFailed: return "the free-space map could not be built (try --all-space)";
    case ScanEnd::kFirstFillFailed: return "the source cannot be read";
    case ScanEnd::kInvalidOptions: return "invalid scan range or step";
    case ScanEnd::kCompleted: break;
    }
    return {};
}

} // namespace

void AddScanOptions(OptionSpec& spec) {
    AddKindOption(spec);
    spec.Add({"--begin", "N", "the first sector to scan (default: a partition's data area, else 0)"})
        .Add({"--end", "N", "the sector the scan stops before (default: the end of the source)"})
        .Add({"--step", "N", "sectors between the positions examined (default: the cluster size)"})
        .Add({"--all-space", "",
              "scan the clusters in use too (on FAT32 and NTFS the default is the\nfree space only)"})
        .Add({"--file-id", "N", "the file number of the pages looked for (default 1)"})
        .Add({"--max-begin-page", "N", "record only the fragments whose first page is below page N"})
        .Add({"--read-timeout", "S", "end the run when a read gets no answer within S seconds (default 120)"})
        .Add({"--no-fs-records", "",
              "build the files from their pages alone, without the file-system\n"
              "records that survive on the source"});
}

void AddSavedScanOptions(OptionSpec& spec) {
    spec.Add({"--content", "CONTENTFILE", "read the fragments from the content file saved with the scan"})
        .Add({"--source", "SOURCE", "read the fragments from the source that was scanned"});
    AddKindOption(spec);
}

std::unique_ptr<Session> NewSession(std::chrono::milliseconds readDeadline) {
    auto platform = std::make_unique<LinuxDevicePlatform>();
    platform->SetReadDeadline(readDeadline);
    return std::make_unique<Session>(std::move(platform));
}

std::chrono::milliseconds ReadDeadlineOption(const ParsedOptions& options) {
    if (!options.Value("--read-timeout"))
        return kDefaultReadDeadline;
    const std::int64_t seconds = NumberOption(options, "--read-timeout", "");
    if (seconds < 1 || seconds > 24 * 3600)
        throw UsageError("--read-timeout needs seconds from 1 to 86400");
    return std::chrono::seconds(seconds);
}

void ChooseSessionSource(Session& session, const std::string& source, std::optional<bool> kindIsPartition) {
    SourceContext context;
    ChooseSource(context, source, kindIsPartition);
    // The session opens the same device again on its first read: sector access opens devices
    // on demand from the state, and both platforms list the devices in the same order.
    session.dataSource = context.state;
    session.sourceControls = context.controls;
}

ScanOptions ScanOptionsFrom(const Session& session, const ParsedOptions& options) {
    const SourceControls& controls = session.sourceControls;
    ScanOptions scan;
    scan.beginSector = NumberOption(options, "--begin", controls.edtbegin);
    scan.endSector = NumberOption(options, "--end", controls.edtend);
    CheckScanRange(scan, controls.edtend);
    scan.step = NumberOption(options, "--step", controls.edtsecs);
    scan.freeSpaceOnly = controls.chkfreespaceChecked && controls.chkfreespaceEnabled && !options.Has("--all-space");
    if (options.Value("--max-begin-page")) {
        scan.limitBeginPage = true;
        scan.maxBeginPage = NumberOption(options, "--max-begin-page", "0");
    }
    const std::int64_t fileId = NumberOption(options, "--file-id", "1");
    if (fileId < 0 || fileId > 0xFFFF) throw UsageError("--file-id must lie between 0 and 65535");
    scan.targetFileNumber = static_cast<std::uint16_t>(fileId);
    return scan;
}

void ScanSession(Session& session, const ParsedOptions& options, const ScanContinuation& continuation) {
    const ScanOptions scan = ScanOptionsFrom(session, options);
    session.useFileSystemRecords = !options.Has("--no-fs-records");
    CliScanObserver observer("scanning");
    session.scanStopped = false; // as SCAN does; nobody stops a scan of the command line
    const ScanEnd end = session.RunScan(scan, observer, continuation);
    if (end != ScanEnd::kCompleted) throw CommandFailure(ScanEndText(end));
}

void OpenSavedScan(Session& session, const std::string& scanInfo, const std::optional<std::string>& content,
                   const std::optional<std::string>& source, std::optional<bool> kindIsPartition,
                   bool fileSystemRecords) {
    if (content && source) throw UsageError("give --content or --source, not both");
    if (const std::optional<ScanInfoError> error = session.OpenScanInfo(scanInfo)) {
        throw CommandFailure("bad scan info file " + scanInfo + ": " + error->Describe());
    }
    if (source) {
        ChooseSessionSource(session, *source, kindIsPartition);
        // The cluster size the scan would have used: the partition's, or 1 for a whole disk,
        // whose sector 0 holds no cluster size.
        session.dataSource.sectorsPerCluster = ParseInt64Text(session.sourceControls.edtsecs).value_or(0);
        session.ReadSourceLayout();
        if (fileSystemRecords) {
            CliScanObserver observer("looking for file-system records");
            FindFileSystemRecords(session, observer);
        }
        return;
    }
    if (!content) return;
    if (const std::optional<std::string> error = session.OpenContentFile(*content))
        throw CommandFailure("cannot use the content file " + *content + ": " + *error);
}

void RefuseOutputs(const Session& session, std::initializer_list<std::string> outputs) {
    for (const std::string& output : outputs) {
        if (output.empty())
            continue;
        if (const std::optional<std::string> refusal = session.OutputRefusal(output))
            throw CommandFailure(*refusal);
    }
}

} // namespace vorthal::cli
