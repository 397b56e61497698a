// The inspection of a database file as JSON, for `inspect --json` and the recover report.
#pragma once

#include <string>

#include "inspection/database_inspection.h"

namespace vorthal::cli {

// One JSON object with `database` (null when the boot page could not be read), `tables`
// (schema, name, rows, pages, lost_pages, whole, indexes with their allocation units and lost
// pages) and `problems`; every line after the first is indented by `indent` blanks.
std::string InspectionJson(const DatabaseInspection& inspection, int indent = 0);

} // namespace vorthal::cli
