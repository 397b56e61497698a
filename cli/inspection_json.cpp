/*
 * Turns a DatabaseInspection into one ordered JSON object. Assigning a boot page, table, index,
 * allocation unit or lost page to a Json calls the matching to_json here, so the nested lists
 * (tables, their indexes, each index's units and each unit's lost pages) convert element by
 * element. InspectionJson builds the top object from these, and its fields keep the order they are
 * written in.
 */
#include "cli/inspection_json.h"

// The library converts the parts of an inspection, and lists of them, through these functions;
// it finds them beside the types they convert.
namespace vorthal {

void to_json(cli::Json& json, const BootInfo& boot) {
    json = {{"name", boot.name},
            {"version", boot.version},
            {"create_version", boot.createVersion},
            {"checkpoint_lsn", boot.checkpoint.Text()}};
}

void to_json(cli::Json& json, const LostPage& lost) {
    // The condition is written under its name, not as a number.
    json = {{"page", lost.page}, {"condition", std::string(ConditionName(lost.condition))}};
}

void to_json(cli::Json& json, const AllocationUnitInfo& unit) {
    json = {{"id", unit.id},
            {"type", unit.type},
            {"recorded_pages", unit.recordedPages},
            {"pages", unit.pages},
            {"unverified_pages", unit.unverifiedPages},
            {"map_complete", unit.mapComplete},
            {"lost", unit.lost}};
}

void to_json(cli::Json& json, const IndexInfo& index) {
    json = {{"index_id", index.indexId},
            {"name", index.name},
            {"rows", index.rows},
            {"pages", index.Pages()},
            {"lost_pages", index.LostPages()},
            {"allocation_units", index.units}};
}

void to_json(cli::Json& json, const TableInfo& table) {
    json = {{"schema", table.schema}, {"name", table.name},      {"object_id", table.objectId},
            {"rows", table.rows},     {"pages", table.Pages()},  {"lost_pages", table.LostPages()},
            {"whole", table.Whole()}, {"indexes", table.indexes}};
}

} // namespace vorthal

namespace vorthal::cli {

Json InspectionJson(const DatabaseInspection& inspection) {
    // An absent boot page becomes JSON null, so the "database" key is always present.
    return {{"database", inspection.boot ? Json(*inspection.boot) : Json()},
            {"file_pages", inspection.filePages},
            {"tables", inspection.tables},
            {"problems", inspection.problems}};
}

} // namespace vorthal::cli
