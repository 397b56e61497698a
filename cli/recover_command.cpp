// vorthal-cli recover: the whole workflow in automatic mode for every database file found (or
// one row): analysis, second search, check and build, each rebuilt file under the name recorded
// in the database, the check's lines, a summary and optionally a JSON report.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "base/log_lines.h"
#include "cli/commands.h"
#include "cli/json_report.h"
#include "cli/session_source.h"
#include "cli/terminal_progress.h"
#include "inspection/inspection_text.h"
#include "workflow/recover.h"
#include "workflow/recovery_lines.h"

namespace vorthal::cli {
namespace {

// Messages and the sectors that could not be read on standard error; the other log lines are
// printed from the results instead. Work that names itself in the status shows its gauge as
// progress on a terminal until the gauge is full.
class RecoverObserver final : public Observer {
public:
  void AppendLog(LogPane, const std::string& line) override {
      if (!IsFailureLine(line))
          return;
      progress_.Clear();
      std::cerr << line << '\n';
  }
    void ClearLog(LogPane) override {}
    void SetGauge(int percent) override {
        if (work_.empty())
            return;
        progress_.Show(percent);
        if (percent < 100)
            return;
        progress_.Clear();
        work_.clear();
    }
    void SetStatus(const std::string& text) override {
        work_ = text;
        progress_.Rename(text);
    }
    void ShowMessage(const std::string& title, const std::string& text, MessageIcon) override {
        progress_.Clear();
        std::cerr << title << ": " << text << '\n';
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }

  private:
    std::string work_;
    TerminalProgress progress_{""};
};

std::optional<std::int32_t> FileRow(const ParsedOptions& options) {
    const std::optional<std::string> text = options.Value("--file");
    if (!text) return std::nullopt;
    const std::optional<std::int32_t> row = ParseInt32Text(*text);
    if (!row || *row < 1) throw UsageError("--file needs a row number from 1, not '" + *text + "'");
    return row;
}

// The saved scan, or the source still to be scanned: true when a scan is needed.
bool OpenInput(Session& session, const ParsedOptions& options) {
    const std::optional<bool> kind = KindIsPartition(options);
    if (const std::optional<std::string> scanInfo = options.Value("--scan-info")) {
        if (!options.Value("--content") && !options.Value("--source"))
            throw UsageError("--scan-info needs --content or --source");
        OpenSavedScan(session, *scanInfo, options.Value("--content"), options.Value("--source"), kind,
                      !options.Has("--no-fs-records"));
        return false;
    }
    if (options.Value("--content") || options.Value("--source"))
        throw UsageError("--content and --source go with --scan-info");
    ChooseSessionSource(session, options.positionals()[0], kind);
    return true;
}

// Before the scan, so that a long scan does not end in nowhere to write; and only once the
// source is known, so that no folder is made on it.
void PrepareOutputFolder(const Session& session, const std::string& folder,
                         const std::optional<std::string>& report) {
    RefuseOutputs(session, {folder, report.value_or("")});
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw CommandFailure("cannot create the output folder " + folder + ": " + error.message());
}

// Every count of where the pages came from, in the order of PageOrigin.
std::string PageOriginsText(const PageProvenance& provenance) {
    static constexpr std::array<const char*, kPageOriginCount> kCaptions = {
        "copied",      "repaired at joints", "tail found elsewhere",        "zero (allocated: lost)",
        "zero (free)", "zero (allocation unknown)", "kept as read, unconfirmed", "unreadable",
        "placed by file-system record",
    };
    std::string text = "pages:";
    for (std::size_t i = 0; i < kPageOriginCount; ++i)
        text += std::string(i > 0 ? ", " : " ") + kCaptions[i] + " " +
                std::to_string(provenance.Count(static_cast<PageOrigin>(i)));
    return text;
}

// Each line under the file's own, indented.
void PrintIndented(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        std::cout << "  " << line << '\n';
}

void PrintRecovery(const FileRecovery& file) {
    std::cout << "file " << file.row.caption << ": " << (file.fileName.empty() ? file.row.name : file.fileName);
    if (file.sizePages > 0) std::cout << " (" << file.sizePages << " pages)";
    std::cout << '\n';
    for (const std::string& line : file.checkLines) std::cout << "  " << line << '\n';
    for (const std::string& note : file.notes)
        std::cout << "  note: " << note << '\n';
    if (!file.Succeeded()) {
        std::cout << "  not rebuilt: " << file.failure << '\n';
        return;
    }
    const MdfBuildResult& build = file.build;
    std::cout << "  " << file.PlacedBy() << '\n';
    if (file.record)
        PrintIndented(RecordUseLines(*file.record));
    std::cout << "  written " << build.outputPath << ": " << file.fragmentsChained << " fragments, "
              << build.pagesCopied << " pages copied, " << build.pagesZeroFilled << " zero pages, "
              << build.pagesUnreadable << " unreadable, " << file.check.missingPfsPages.size()
              << " missing PFS pages, " << file.check.missingAllocatedPages.size() << " missing allocated pages, "
              << file.output->verifiedPages << " pages pass verification\n";
    std::cout << "  " << PageOriginsText(build.provenance) << '\n';
    PrintIndented(file.freeSpaceSearchLines);
    PrintIndented(DoubtLines(file.undecided, file.sharedLines, file.droppedLines));
    if (!build.unreadablePages.empty())
        std::cout << "  unreadable pages, written as zeros: " << PageRangesText(build.unreadablePages)
                  << '\n';
    if (file.inspection)
        for (const std::string& line : LostTablesLines(*file.inspection)) std::cout << "  " << line << '\n';
}

} // namespace

int RunRecover(const Arguments& arguments) {
    OptionSpec spec(1);
    spec.Add({"-o", "OUTDIR", "the folder the rebuilt files go to (required; made when missing)"})
        .Add({"--file", "N", "only the database file of row N, as files lists them"})
        .Add({"--report", "FILE", "also write a JSON report of every file"})
        .Add({"--scan-info", "SCANINFO", "start from a saved scan instead of scanning SOURCE"});
    AddSavedScanOptions(spec);
    AddScanOptions(spec);
    if (std::find(arguments.begin(), arguments.end(), "--scan-info") != arguments.end()) spec.positionals = 0;
    const ParsedOptions options = ParseOptions(arguments, spec);
    const std::optional<std::string> outputFolder = options.Value("-o");
    if (!outputFolder) throw UsageError("-o OUTDIR is required");
    const std::optional<std::int32_t> onlyRow = FileRow(options);

    const std::unique_ptr<Session> session = NewSession(ReadDeadlineOption(options));
    const bool scanNeeded = OpenInput(*session, options);
    PrepareOutputFolder(*session, *outputFolder, options.Value("--report"));
    if (scanNeeded)
        ScanSession(*session, options);

    RecoverObserver observer;
    const RecoverInputs inputs =
        SessionRecoverInputs(*session, *session, observer, !options.Has("--no-fs-records"));
    std::vector<std::filesystem::path> taken;
    const OutputPathForName outputPathFor = [&](const std::string& proposed) -> std::optional<std::string> {
        taken.push_back(UniqueOutputPath(*outputFolder, proposed, taken));
        return taken.back().string();
    };
    const std::vector<FileRecovery> files = RecoverDatabaseFiles(inputs, onlyRow, outputPathFor);
    for (const FileRecovery& file : files) PrintRecovery(file);

    const auto rebuilt = std::count_if(files.begin(), files.end(), [](const FileRecovery& f) { return f.Succeeded(); });
    std::cout << "summary: " << rebuilt << " of " << files.size() << " database file(s) rebuilt\n";
    if (const std::optional<std::string> report = options.Value("--report")) WriteJsonReport(*report, files);
    if (files.empty()) {
        throw CommandFailure(onlyRow ? "no database file in row " + std::to_string(*onlyRow)
                                     : std::string("no database file found"));
    }
    if (rebuilt < static_cast<std::ptrdiff_t>(files.size())) {
        throw CommandFailure(std::to_string(files.size() - static_cast<std::size_t>(rebuilt)) + " of " +
                             std::to_string(files.size()) + " database file(s) could not be rebuilt");
    }
    return 0;
}

} // namespace vorthal::cli
