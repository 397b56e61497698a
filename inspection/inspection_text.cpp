/*
 * Puts a DatabaseInspection into lines of text: a database line, a line per table, a line per
 * problem and a closing verdict. InspectionLines gives the full listing. LostTablesLines gives
 * only the tables that are not whole, the verdict, and the problems either counted or listed.
 * LostTablesLinesOfFile opens and inspects a file before that. The verdict counts each table at
 * most once, either as having lost pages or as not checked in full.
 */
#include "inspection/inspection_text.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace vorthal {
namespace {

// The count with the noun that fits it, e.g. 1 gives "1 page" and 0 gives "0 pages".
std::string Plural(std::int64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string QualifiedName(const TableInfo& table) {
    return table.schema + "." + table.name;
}

// "zero 2, damaged 1"
std::string LostByCondition(const TableInfo& table) {
    // Keyed by condition, so conditions appear in enum order, zero before damaged, whatever order
    // the pages were lost in.
    std::map<PageCondition, std::int64_t> counts;
    for (const auto& index : table.indexes)
        for (const auto& unit : index.units)
            for (const auto& lost : unit.lost)
                ++counts[lost.condition];
    std::string text;
    for (const auto& [condition, count] : counts)
        text +=
            (text.empty() ? "" : ", ") + std::string(ConditionName(condition)) + " " + std::to_string(count);
    return text;
}

std::string Verdict(const DatabaseInspection& inspection) {
    const auto total = static_cast<std::int64_t>(inspection.tables.size());
    // No tables and no problems means an empty database; no tables with problems means the
    // catalogue could not be read.
    if (total == 0)
        return inspection.problems.empty() ? "The database holds no user tables."
                                           : "No user tables could be read.";
    const auto lost = std::count_if(inspection.tables.begin(), inspection.tables.end(),
                                    [](const TableInfo& table) { return table.LostPages() > 0; });
    // Tables that lost nothing yet are not whole; a table with lost pages is counted only among
    // the lost.
    const auto unchecked =
        std::count_if(inspection.tables.begin(), inspection.tables.end(),
                      [](const TableInfo& table) { return table.LostPages() == 0 && !table.Whole(); });
    if (lost == 0 && unchecked == 0)
        return total == 1 ? "The one table is whole." : "All " + std::to_string(total) + " tables are whole.";
    std::string verdict;
    // E.g. 5 tables, 1 with lost pages and 2 unchecked, give "1 of 5 tables lost pages. 2 of 5
    // tables could not be checked in full."
    if (lost > 0)
        verdict = std::to_string(lost) + " of " + Plural(total, "table", "tables") + " lost pages.";
    if (unchecked > 0)
        verdict += std::string(verdict.empty() ? "" : " ") + std::to_string(unchecked) + " of " +
                   Plural(total, "table", "tables") + " could not be checked in full.";
    return verdict;
}

std::string ProblemLine(const std::string& problem) {
    return "Could not read: " + problem;
}

} // namespace

std::string DatabaseLine(const DatabaseInspection& inspection) {
    const std::string pages = Plural(inspection.filePages, "page", "pages");
    // Without a boot page only the page count is known.
    if (!inspection.boot)
        return "Database: name unknown (boot page unreadable), " + pages;
    const BootInfo& boot = *inspection.boot;
    return "Database: " + boot.name + ", version " + std::to_string(boot.version) + " (created by " +
           std::to_string(boot.createVersion) + "), last checkpoint " + boot.checkpoint.Text() + ", " + pages;
}

std::string TableLine(const TableInfo& table) {
    std::string line = QualifiedName(table) + ": " + Plural(table.rows, "row", "rows") + ", " +
                       Plural(table.Pages(), "page", "pages") + ", " + std::to_string(table.LostPages()) +
                       " pages lost";
    if (table.LostPages() > 0)
        line += " (" + LostByCondition(table) + ")";
    // A table that lost nothing but is not whole is marked: with no indexes nothing about its
    // pages is known, otherwise the line speaks of an incomplete map.
    if (!table.Whole() && table.LostPages() == 0)
        line +=
            table.indexes.empty() ? " (nothing recorded about its pages)" : " (allocation map incomplete)";
    return line;
}

std::vector<std::string> InspectionLines(const DatabaseInspection& inspection) {
    std::vector<std::string> lines{DatabaseLine(inspection)};
    for (const auto& table : inspection.tables)
        lines.push_back(TableLine(table));
    for (const auto& problem : inspection.problems)
        lines.push_back(ProblemLine(problem));
    lines.push_back(Verdict(inspection));
    return lines;
}

std::vector<std::string> LostTablesLines(const DatabaseInspection& inspection, CatalogueProblems problems) {
    std::vector<std::string> lines;
    for (const auto& table : inspection.tables) {
        // Whole tables get no line; when all are whole the verdict alone says so.
        if (table.Whole())
            continue;
        std::string line = "Lost pages in " + QualifiedName(table) + ": " +
                           std::to_string(table.LostPages()) + " of " + std::to_string(table.Pages());
        if (table.LostPages() > 0)
            line += " (" + LostByCondition(table) + ")";
        // A table with indexes but no lost pages is described as having an incomplete map.
        if (!table.indexes.empty() && table.LostPages() == 0)
            line += ", its allocation map is incomplete";
        lines.push_back(line + "; " + Plural(table.rows, "row", "rows") + " recorded");
    }
    lines.push_back(Verdict(inspection));
    if (inspection.problems.empty())
        return lines;
    const std::string count =
        "The catalogue could not be read in full: " +
        Plural(static_cast<std::int64_t>(inspection.problems.size()), "problem", "problems");
    // kReferToInspect gives the count and points to the command line; kList writes each problem
    // after the count.
    if (problems == CatalogueProblems::kReferToInspect) {
        lines.push_back(count + " (vorthal-cli inspect lists them)");
        return lines;
    }
    lines.push_back(count + ":");
    for (const auto& problem : inspection.problems)
        lines.push_back(ProblemLine(problem));
    return lines;
}

std::vector<std::string> LostTablesLinesOfFile(const std::string& path,
                                               const std::set<std::int32_t>& unreadablePages,
                                               CatalogueProblems problems) {
    // The FilePageSource constructor throws std::runtime_error when the path cannot be opened or
    // is not a regular file, and the message becomes the one line returned.
    try {
        FilePageSource source(path);
        return LostTablesLines(InspectDatabase(source, unreadablePages), problems);
    } catch (const std::runtime_error& error) {
        return {std::string("The tables could not be inspected: ") + error.what()};
    }
}

} // namespace vorthal
