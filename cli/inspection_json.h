// The inspection of a database file as JSON, for `inspect --json` and the recover report.
#pragma once

#include "cli/json_text.h"
#include "inspection/database_inspection.h"

namespace vorthal::cli {

// One JSON object with `database` (null when the boot page could not be read), `file_pages`,
// `tables` (schema, name, rows, pages, lost_pages, whole, indexes with their allocation units and
// lost pages) and `problems`.
Json InspectionJson(const DatabaseInspection& inspection);

} // namespace vorthal::cli
