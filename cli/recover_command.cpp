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
#include "cli/source_choice.h"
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

// What recover takes: a source to scan or a saved scan, and where the results go.
struct RecoverArguments {
    std::optional<std::string> outputFolder; // -o
    std::optional<std::string> file;         // --file: a row of the database file list
    std::optional<std::string> report;
    std::optional<std::string> scanInfo;
    SavedScanArguments savedScan;
    ScanArguments scan;
};

// Declares the options in the order its help lists them; the source to scan is the one plain
// argument, none with a saved scan.
Arguments ParseRecoverCommandLine(CLI::App& commandLine, const Arguments& arguments,
                                  RecoverArguments& given) {
    AddValueOption(commandLine, "-o", "OUTDIR", given.outputFolder,
                   "the folder the rebuilt files go to (required; made when missing)");
    AddValueOption(commandLine, "--file", "N", given.file,
                   "only the database file of row N, as files lists them");
    AddValueOption(commandLine, "--report", "FILE", given.report, "also write a JSON report of every file");
    AddValueOption(commandLine, "--scan-info", "SCANINFO", given.scanInfo,
                   "start from a saved scan instead of scanning SOURCE");
    AddSavedScanOptions(commandLine, given.savedScan);
    AddScanOptions(commandLine, given.scan);
    const bool savedScan = std::find(arguments.begin(), arguments.end(), "--scan-info") != arguments.end();
    return ParseCommandLine(commandLine, arguments, savedScan ? 0 : 1);
}

std::optional<std::int32_t> FileRow(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::optional<std::int32_t> row = ParseInt32Text(*text);
    if (!row || *row < 1) throw UsageError("--file needs a row number from 1, not '" + *text + "'");
    return row;
}

// The saved scan, or the source still to be scanned: true when a scan is needed.
bool OpenInput(Session& session, const RecoverArguments& given, const Arguments& source) {
    const std::optional<bool> kind = KindIsPartition(given.scan.kind);
    const SavedScanArguments& from = given.savedScan;
    if (given.scanInfo) {
        if (!from.content && !from.source)
            throw UsageError("--scan-info needs --content or --source");
        OpenSavedScan(session, *given.scanInfo, from, kind, !given.scan.noFileSystemRecords);
        return false;
    }
    if (from.content || from.source)
        throw UsageError("--content and --source go with --scan-info");
    ChooseSessionSource(session, source[0], kind);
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

// Page numbers (ascending) as ranges: 10-17, 40.
std::string PageRangesText(const std::vector<std::int32_t>& pages) {
    std::string text;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t last = i;
        while (last + 1 < pages.size() && pages[last + 1] == pages[last] + 1)
            ++last;
        text += (text.empty() ? "" : ", ") + std::to_string(pages[i]);
        if (last > i)
            text += "-" + std::to_string(pages[last]);
        i = last + 1;
    }
    return text;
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

int RunRecover(CLI::App& commandLine, const Arguments& arguments) {
    RecoverArguments given;
    const Arguments source = ParseRecoverCommandLine(commandLine, arguments, given);
    const std::optional<std::string>& outputFolder = given.outputFolder;
    if (!outputFolder) throw UsageError("-o OUTDIR is required");
    const std::optional<std::int32_t> onlyRow = FileRow(given.file);

    const std::unique_ptr<Session> session = NewSession(ReadDeadline(given.scan));
    const bool scanNeeded = OpenInput(*session, given, source);
    PrepareOutputFolder(*session, *outputFolder, given.report);
    if (scanNeeded)
        ScanSession(*session, given.scan);

    RecoverObserver observer;
    const RecoverInputs inputs =
        SessionRecoverInputs(*session, *session, observer, !given.scan.noFileSystemRecords);
    std::vector<std::filesystem::path> taken;
    const OutputPathForName outputPathFor = [&](const std::string& proposed) -> std::optional<std::string> {
        taken.push_back(UniqueOutputPath(*outputFolder, proposed, taken));
        return taken.back().string();
    };
    const std::vector<FileRecovery> files = RecoverDatabaseFiles(inputs, onlyRow, outputPathFor);
    for (const FileRecovery& file : files) PrintRecovery(file);

    const auto rebuilt = std::count_if(files.begin(), files.end(), [](const FileRecovery& f) { return f.Succeeded(); });
    std::cout << "summary: " << rebuilt << " of " << files.size() << " database file(s) rebuilt\n";
    if (given.report)
        WriteJsonReport(*given.report, files);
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
