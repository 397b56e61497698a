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

std::unique_ptr<Session> NewSession(std::chrono::milliseconds readDeadline) {
    auto platform = std::make_unique<LinuxDevicePlatform>();
    platform->SetReadDeadline(readDeadline);
    return std::make_unique<Session>(std::move(platform));
}

void ChooseSessionSource(Session& session, const std::string& source, std::optional<bool> kindIsPartition) {
    SourceContext context;
    ChooseSource(context, source, kindIsPartition);
    // The session opens the same device again on its first read: sector access opens devices
    // on demand from the state, and both platforms list the devices in the same order.
    session.dataSource = context.state;
    session.sourceControls = context.controls;
}

void ScanSession(Session& session, const ScanArguments& arguments, const ScanContinuation& continuation) {
    const ScanOptions scan = ScanOptionsFrom(session, arguments);
    session.useFileSystemRecords = !arguments.noFileSystemRecords;
    CliScanObserver observer("scanning");
    session.scanStopped = false; // as SCAN does; nobody stops a scan of the command line
    const ScanEnd end = session.RunScan(scan, observer, continuation);
    if (end != ScanEnd::kCompleted) throw CommandFailure(ScanEndText(end));
}

void OpenSavedScan(Session& session, const std::string& scanInfo, const SavedScanArguments& from,
                   std::optional<bool> kindIsPartition, bool fileSystemRecords) {
    if (from.content && from.source)
        throw UsageError("give --content or --source, not both");
    if (const std::optional<ScanInfoError> error = session.OpenScanInfo(scanInfo)) {
        throw CommandFailure("bad scan info file " + scanInfo + ": " + error->Describe());
    }
    if (from.source) {
        ChooseSessionSource(session, *from.source, kindIsPartition);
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
    if (!from.content)
        return;
    if (const std::optional<std::string> error = session.OpenContentFile(*from.content))
        throw CommandFailure("cannot use the content file " + *from.content + ": " + *error);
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
