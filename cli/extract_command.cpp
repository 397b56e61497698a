// vorthal-cli extract: the tools of the fragment list's pop-up menu on a saved scan, from the
// core's extraction: the rows listed, their pages written one file per fragment or into one
// combined file, the database file name held in their page 32, and the log sequence number of
// their page 0. Messages are the window's, on standard error; results go to standard output.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "assembly/extraction.h"
#include "catalogue/fragment_view_model.h"
#include "cli/cli_observer.h"
#include "cli/commands.h"
#include "cli/session_source.h"
#include "cli/source_choice.h"
#include "scan/fragment_line.h"

namespace vorthal::cli {
namespace {

enum class Tool { kList, kEach, kCombined, kNames, kLogSequenceNumbers };

struct ExtractArguments {
    SavedScanArguments from;
    std::optional<std::string> kind;
    std::optional<std::string> rows; // "1,4-6"
    bool list = false;
    std::optional<std::string> each;     // the folder
    std::optional<std::string> combined; // the file
    bool checkPages = false;
    bool names = false;
    bool logSequenceNumbers = false;
};

// Declares the options in the order its help lists them; the scan info file is the one plain
// argument.
std::string ParseExtractCommandLine(CLI::App& commandLine, const Arguments& arguments,
                                    ExtractArguments& given) {
    AddSavedScanOptions(commandLine, given.from);
    AddKindOption(commandLine, given.kind);
    AddValueOption(commandLine, "--rows", "LIST", given.rows,
                   "the rows to work on, e.g. 1,4-6 (default: every row of the list)");
    commandLine.add_flag("--list", given.list,
                         "print the rows: number, size in KB, begin and end page, memo,\n"
                         "start and end sector");
    AddValueOption(commandLine, "--each", "FOLDER", given.each,
                   "write each fragment's pages to FOLDER/START.hex, START its start sector");
    AddValueOption(commandLine, "--combined", "FILE", given.combined,
                   "write the pages into one file in row order: the pages missing\n"
                   "between rows as zero pages, split pages at joints repaired");
    commandLine.add_flag("--check-pages", given.checkPages,
                         "with --combined: refuse rows whose page numbers run back");
    commandLine.add_flag("--names", given.names,
                         "print the database file name held in page 32 of each row, up to\n"
                         "the first row without page 32");
    commandLine.add_flag("--lsn", given.logSequenceNumbers,
                         "print each row that starts at page 0 with its memo and the log\n"
                         "sequence number of that page");
    return ParseCommandLine(commandLine, arguments, 1)[0];
}

Tool ChosenTool(const ExtractArguments& given) {
    const std::pair<bool, Tool> tools[] = {{given.list, Tool::kList},
                                           {given.each.has_value(), Tool::kEach},
                                           {given.combined.has_value(), Tool::kCombined},
                                           {given.names, Tool::kNames},
                                           {given.logSequenceNumbers, Tool::kLogSequenceNumbers}};
    std::optional<Tool> chosen;
    for (const auto& [named, tool] : tools) {
        if (!named)
            continue;
        if (chosen)
            throw UsageError("give one of --list, --each, --combined, --names and --lsn, not two");
        chosen = tool;
    }
    if (!chosen)
        throw UsageError("give one of --list, --each FOLDER, --combined FILE, --names and --lsn");
    if (given.checkPages && *chosen != Tool::kCombined)
        throw UsageError("--check-pages goes with --combined");
    return *chosen;
}

// The row number a text names: a whole number from 1.
std::size_t RowNumber(const std::string& text, const std::string& list) {
    const std::optional<std::int64_t> row = ParseInt64Text(text);
    if (!row || *row < 1)
        throw UsageError("--rows takes row numbers from 1, such as 1,4-6, not '" + list + "'");
    return static_cast<std::size_t>(*row);
}

// Ticks the rows that `list` names ("1,4-6"); without a list, every row.
void TickRows(FragmentViewModel& view, const std::optional<std::string>& list) {
    if (!list) {
        view.TickAll();
        return;
    }
    std::size_t from = 0;
    while (from <= list->size()) {
        const std::size_t comma = std::min(list->find(',', from), list->size());
        const std::string item = list->substr(from, comma - from);
        const std::size_t dash = item.find('-');
        const std::size_t first = RowNumber(item.substr(0, dash), *list);
        const std::size_t last = dash == std::string::npos ? first : RowNumber(item.substr(dash + 1), *list);
        if (last < first)
            throw UsageError("--rows: " + item + " runs backwards");
        if (last > view.RowCount())
            throw CommandFailure("no row " + std::to_string(last) + ": the fragment list has " +
                                 std::to_string(view.RowCount()) + " row(s)");
        for (std::size_t row = first; row <= last; ++row)
            view.SetTicked(row - 1, true);
        from = comma + 1;
    }
}

void PrintRows(const FragmentViewModel& view) {
    for (std::size_t position = 0; position < view.RowCount(); ++position) {
        if (!view.Row(position).ticked)
            continue;
        for (int column = 0; column < kFragmentViewColumnCount; ++column)
            std::cout << (column > 0 ? "\t" : "") << view.CellText(position, column);
        std::cout << '\n';
    }
}

// The ticked rows in the order of the list: the fragment lines they show and their numbers.
struct TickedRows {
    std::vector<Fragment> fragments;
    std::vector<std::int64_t> rowNumbers;

    std::vector<FragmentNumbers> Numbers() const { return {fragments.begin(), fragments.end()}; }
};

TickedRows Ticked(const FragmentViewModel& view, const FragmentList& fragments) {
    TickedRows ticked;
    for (std::size_t position = 0; position < view.RowCount(); ++position) {
        const FragmentViewRow& row = view.Row(position);
        if (!row.ticked)
            continue;
        Fragment& fragment = ticked.fragments.emplace_back();
        static_cast<FragmentNumbers&>(fragment) = *fragments.Numbers(row.lineIndex);
        fragment.memo = row.memo;
        ticked.rowNumbers.push_back(row.rowNumber);
    }
    return ticked;
}

// --each and --combined: the files written, also those a failure left behind.
int WriteFiles(Session& session, Tool tool, const ExtractArguments& given, const TickedRows& rows) {
    CliObserver observer;
    ExtractionResult result;
    if (tool == Tool::kEach) {
        const std::string folder = *given.each;
        RefuseOutputs(session, {folder});
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            throw CommandFailure("cannot create the folder " + folder + ": " + error.message());
        result = ExtractToFragmentFiles(rows.Numbers(), session, observer,
                                        {{}, [&folder](const std::string&) { return folder; }});
    } else {
        const std::string file = *given.combined;
        const SplitGrids grids = session.SplitGridsFor(session.RepairSectorsPerCluster());
        result =
            ExtractToCombinedFile(rows.Numbers(), given.checkPages, grids, session, observer,
                                  {[&file](const std::string&, const std::string&) { return file; }, {}});
    }
    for (const std::string& file : result.files)
        std::cout << "written " << file << '\n';
    return result.outcome == ExtractionOutcome::kSaved ? 0 : 1;
}

// --names: the names run up to the first row without page 32, as in the window, which says
// nothing there; here a line on standard error says where they stopped.
int PrintNames(Session& session, const TickedRows& rows) {
    CliObserver observer;
    const std::vector<std::string> names = ShowTickedFileNames(rows.Numbers(), session, observer);
    for (std::size_t i = 0; i < names.size(); ++i)
        std::cout << "row " << rows.rowNumbers[i] << ": " << names[i] << '\n';
    if (names.size() == rows.fragments.size())
        return 0;
    if (HoldsFileNamePage(rows.fragments[names.size()]))
        return 1; // its page 32 could not be read
    std::cerr << "row " << rows.rowNumbers[names.size()] << " does not hold page 32: the names stop there\n";
    return 0;
}

// --lsn: the rows whose memo got its log sequence number, also those before a failed read.
int PrintLogSequenceNumbers(Session& session, TickedRows rows) {
    CliObserver observer;
    const std::vector<Fragment> before = rows.fragments;
    const bool read = AppendLogSequenceNumbers(rows.fragments, session, observer);
    for (std::size_t i = 0; i < rows.fragments.size(); ++i)
        if (rows.fragments[i].memo != before[i].memo)
            std::cout << "row " << rows.rowNumbers[i] << ": " << rows.fragments[i].memo << '\n';
    return read ? 0 : 1;
}

} // namespace

int RunExtract(CLI::App& commandLine, const Arguments& arguments) {
    ExtractArguments given;
    const std::string scanInfo = ParseExtractCommandLine(commandLine, arguments, given);
    const Tool tool = ChosenTool(given);
    if (tool != Tool::kList && !given.from.content && !given.from.source)
        throw UsageError("reading the fragments needs --content or --source");

    const std::unique_ptr<Session> session = NewSession();
    OpenSavedScan(*session, scanInfo, given.from, KindIsPartition(given.kind), false);
    FragmentViewModel view;
    view.Fill(session->fragments);
    TickRows(view, given.rows);
    TickedRows rows = Ticked(view, session->fragments);
    switch (tool) {
    case Tool::kNames:
        return PrintNames(*session, rows);
    case Tool::kLogSequenceNumbers:
        return PrintLogSequenceNumbers(*session, std::move(rows));
    case Tool::kEach:
    case Tool::kCombined:
        return WriteFiles(*session, tool, given, rows);
    case Tool::kList:
        break;
    }
    PrintRows(view);
    return 0;
}

} // namespace vorthal::cli
