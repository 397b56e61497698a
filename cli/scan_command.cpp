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

std::chrono::milliseconds CheckpointInterval(const ParsedOptions& options) {
    const std::string text = options.Value("--checkpoint-every").value_or("60");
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

int RunScan(const Arguments& arguments) {
    OptionSpec spec(1);
    spec.Add({"-o", "SCANINFO", "the scan info file to write (required)"})
        .Add({"--content", "CONTENTFILE", "also save the sectors of every fragment to this content file"});
    AddScanOptions(spec);
    spec.Add({"--resume", "", "continue the interrupted scan from the checkpoint beside SCANINFO"})
        .Add({"--checkpoint-every", "S",
              "save the checkpoint every S seconds (default 60; 0: at every chance)"});
    const ParsedOptions options = ParseOptions(arguments, spec);
    const std::optional<std::string> scanInfo = options.Value("-o");
    if (!scanInfo) throw UsageError("-o SCANINFO is required");

    const std::unique_ptr<Session> session = NewSession(ReadDeadlineOption(options));
    const std::string& source = options.positionals()[0];
    ChooseSessionSource(*session, source, KindIsPartition(options));
    const std::filesystem::path checkpoint = CheckpointPathFor(*scanInfo);
    // Refused before the scan: a long scan must not end in an output that may not be written.
    RefuseOutputs(*session, {*scanInfo, options.Value("--content").value_or(""), checkpoint.string()});
    const ScanIdentity identity{std::filesystem::absolute(source).string(), session->dataSource.readBound,
                                ScanOptionsFrom(*session, options)};
    ScanContinuation continuation;
    if (options.Has("--resume"))
        continuation.resumeFrom = ResumeFrom(*session, checkpoint, identity);
    ScanCheckpointFile checkpoints(checkpoint, identity, session->fragments, CheckpointInterval(options),
                                   [](const std::string& warning) { std::cerr << warning << '\n'; });
    continuation.checkpoints = &checkpoints;
    ScanSession(*session, options, continuation);
    if (const std::optional<ScanInfoError> error = session->SaveScanInfo(*scanInfo))
        throw CommandFailure("cannot save the scan info file: " + error->Describe());
    checkpoints.Remove();
    if (const std::optional<std::string> content = options.Value("--content")) {
        ContentSaveObserver observer;
        if (!session->SaveContentFile(*content, observer))
            throw CommandFailure("cannot save the content file " + *content + ": " + observer.LastMessage());
    }

    std::cout << session->fragments.Count() << " fragment(s)\n";
    PrintDatabaseFiles(*session);
    return 0;
}

} // namespace vorthal::cli
