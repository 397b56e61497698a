// vorthal-cli scan: scans a data source, saves the fragments found to a scan info file and,
// with --content, their sectors to a fragment content file; prints the fragment count and the
// database files found.
#include <filesystem>
#include <iostream>
#include <variant>

#include "catalogue/scan_checkpoint.h"
#include "cli/cli_observer.h"
#include "cli/commands.h"
#include "cli/database_file_listing.h"
#include "cli/session_source.h"
#include "cli/source_choice.h"
#include "cli/terminal_progress.h"
#include "scan/fragment_line.h"

namespace vorthal::cli {
namespace {

// Messages of the content save on standard error, its gauge as progress on a terminal.
class ContentSaveObserver final : public Observer {
public:
    void AppendLog(LogPane pane, const std::string& line) override {
        progress_.Clear();
        messages_.AppendLog(pane, line);
    }
    void ClearLog(LogPane) override {}
    void SetGauge(int percent) override { progress_.Show(percent); }
    void SetStatus(const std::string&) override {}
    void ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) override {
        progress_.Clear();
        messages_.ShowMessage(title, text, icon);
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }

    const std::string& LastMessage() const { return messages_.LastMessage(); }

private:
    TerminalProgress progress_{"saving fragment contents"};
    CliObserver messages_;
};

// What scan takes besides the scan options.
struct ScanCommandArguments {
    std::optional<std::string> scanInfo; // -o
    std::optional<std::string> content;
    ScanArguments scan;
    bool resume = false;
    std::optional<std::string> checkpointEvery; // seconds
};

// Declares the options in the order its help lists them; the source is the one plain argument.
std::string ParseScanCommandLine(CLI::App& commandLine, const Arguments& arguments,
                                 ScanCommandArguments& given) {
    AddValueOption(commandLine, "-o", "SCANINFO", given.scanInfo, "the scan info file to write (required)");
    AddValueOption(commandLine, "--content", "CONTENTFILE", given.content,
                   "also save the sectors of every fragment to this content file");
    AddScanOptions(commandLine, given.scan);
    commandLine.add_flag("--resume", given.resume,
                         "continue the interrupted scan from the checkpoint beside SCANINFO");
    AddValueOption(commandLine, "--checkpoint-every", "S", given.checkpointEvery,
                   "save the checkpoint every S seconds (default 60; 0: at every chance)");
    return ParseCommandLine(commandLine, arguments, 1)[0];
}

std::chrono::milliseconds CheckpointInterval(const std::optional<std::string>& checkpointEvery) {
    const std::string text = checkpointEvery.value_or("60");
    const std::optional<std::int64_t> seconds = ParseInt64Text(text);
    if (!seconds || *seconds < 0 || *seconds > 24 * 3600)
        throw UsageError("--checkpoint-every needs seconds from 0 to 86400, not '" + text + "'");
    return std::chrono::seconds(*seconds);
}

// The scan's state from its checkpoint, which must belong to this source and these options.
ScanProgress ResumeFrom(Session& session, const std::filesystem::path& checkpoint,
                        const ScanIdentity& identity) {
    std::error_code error;
    if (!std::filesystem::exists(checkpoint, error))
        throw CommandFailure("no checkpoint to resume from: " + checkpoint.string());
    std::variant<LoadedCheckpoint, std::string> loaded = LoadScanCheckpoint(checkpoint, session.fragments);
    if (const std::string* why = std::get_if<std::string>(&loaded))
        throw CommandFailure(*why);
    const LoadedCheckpoint& saved = std::get<LoadedCheckpoint>(loaded);
    if (const std::optional<std::string> mismatch = CheckpointMismatch(saved.identity, identity))
        throw CommandFailure(*mismatch + " (" + checkpoint.string() + ")");
    return saved.progress;
}

} // namespace

int RunScan(CLI::App& commandLine, const Arguments& arguments) {
    ScanCommandArguments given;
    const std::string source = ParseScanCommandLine(commandLine, arguments, given);
    const std::optional<std::string>& scanInfo = given.scanInfo;
    if (!scanInfo) throw UsageError("-o SCANINFO is required");

    const std::unique_ptr<Session> session = NewSession(ReadDeadline(given.scan));
    ChooseSessionSource(*session, source, KindIsPartition(given.scan.kind));
    const std::filesystem::path checkpoint = CheckpointPathFor(*scanInfo);
    // Refused before the scan: a long scan must not end in an output that may not be written.
    RefuseOutputs(*session, {*scanInfo, given.content.value_or(""), checkpoint.string()});
    const ScanIdentity identity{std::filesystem::absolute(source).string(), session->dataSource.readBound,
                                ScanOptionsFrom(*session, given.scan)};
    ScanContinuation continuation;
    if (given.resume)
        continuation.resumeFrom = ResumeFrom(*session, checkpoint, identity);
    ScanCheckpointFile checkpoints(checkpoint, identity, session->fragments,
                                   CheckpointInterval(given.checkpointEvery),
                                   [](const std::string& warning) { std::cerr << warning << '\n'; });
    continuation.checkpoints = &checkpoints;
    ScanSession(*session, given.scan, continuation);
    if (const std::optional<ScanInfoError> error = session->SaveScanInfo(*scanInfo))
        throw CommandFailure("cannot save the scan info file: " + error->Describe());
    checkpoints.Remove();
    if (const std::optional<std::string>& content = given.content) {
        ContentSaveObserver observer;
        if (!session->SaveContentFile(*content, observer))
            throw CommandFailure("cannot save the content file " + *content + ": " + observer.LastMessage());
    }

    std::cout << session->fragments.Count() << " fragment(s)\n";
    PrintDatabaseFiles(*session);
    return 0;
}

} // namespace vorthal::cli
