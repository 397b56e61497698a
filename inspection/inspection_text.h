// The inspection of a database file in words, as both front ends show it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "inspection/database_inspection.h"

namespace vorthal {

// "Database: NAME, version V (created by C), last checkpoint (a:b:c), N pages", or what is
// known when the boot page could not be read.
std::string DatabaseLine(const DatabaseInspection& inspection);

// "dbo.Orders: 830 rows, 60 pages, 0 pages lost"; lost pages are counted by condition.
std::string TableLine(const TableInfo& table);

// The full listing: the database line, one line per table, one per problem, and the verdict.
std::vector<std::string> InspectionLines(const DatabaseInspection& inspection);

// How the closing lines speak of the problems met reading the catalogue: they count them and refer
// to `vorthal-cli inspect`, which lists them, or they list them themselves, where no such command
// is at hand (the window).
enum class CatalogueProblems { kReferToInspect, kList };

// The closing lines after a rebuild: each table that lost pages, or that all tables are whole;
// and a line when the catalogue could not be read in full.
std::vector<std::string> LostTablesLines(const DatabaseInspection& inspection,
                                         CatalogueProblems problems = CatalogueProblems::kReferToInspect);

// LostTablesLines of the database file at `path` as rebuilt, `unreadablePages` being the pages
// the build wrote as zeros for failed reads; one line saying why when the file cannot be read.
std::vector<std::string>
LostTablesLinesOfFile(const std::string& path, const std::set<std::int32_t>& unreadablePages,
                      CatalogueProblems problems = CatalogueProblems::kReferToInspect);

} // namespace vorthal
