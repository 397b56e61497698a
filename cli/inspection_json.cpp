#include "cli/inspection_json.h"

#include <sstream>

#include "cli/json_report.h"

namespace vorthal::cli {
namespace {

class JsonLines {
  public:
    explicit JsonLines(int indent) : margin_(static_cast<std::size_t>(indent), ' ') {}
    void Line(int depth, const std::string& text) {
        if (!first_)
            out_ << '\n' << margin_;
        first_ = false;
        out_ << std::string(static_cast<std::size_t>(depth) * 2, ' ') << text;
    }
    std::string Text() const { return out_.str(); }

  private:
    std::string margin_;
    std::ostringstream out_;
    bool first_ = true;
};

std::string Comma(std::size_t i, std::size_t size) {
    return i + 1 < size ? "," : "";
}

std::string DatabaseObject(const DatabaseInspection& inspection) {
    if (!inspection.boot)
        return "null";
    const BootInfo& boot = *inspection.boot;
    return "{\"name\": " + JsonString(boot.name) + ", \"version\": " + std::to_string(boot.version) +
           ", \"create_version\": " + std::to_string(boot.createVersion) +
           ", \"checkpoint_lsn\": " + JsonString(boot.checkpoint.Text()) + "}";
}

std::string LostList(const AllocationUnitInfo& unit) {
    std::string text = "[";
    for (std::size_t i = 0; i < unit.lost.size(); ++i)
        text += (i > 0 ? ", " : "") + std::string("{\"page\": ") + std::to_string(unit.lost[i].page) +
                ", \"condition\": " + JsonString(std::string(ConditionName(unit.lost[i].condition))) + "}";
    return text + "]";
}

void WriteUnits(JsonLines& json, const IndexInfo& index) {
    json.Line(5, "\"allocation_units\": [");
    for (std::size_t i = 0; i < index.units.size(); ++i) {
        const AllocationUnitInfo& unit = index.units[i];
        json.Line(6, "{\"id\": " + std::to_string(unit.id) + ", \"type\": " + std::to_string(unit.type) +
                         ", \"recorded_pages\": " + std::to_string(unit.recordedPages) +
                         ", \"pages\": " + std::to_string(unit.pages) +
                         ", \"unverified_pages\": " + std::to_string(unit.unverifiedPages) +
                         ", \"map_complete\": " + (unit.mapComplete ? "true" : "false") +
                         ", \"lost\": " + LostList(unit) + "}" + Comma(i, index.units.size()));
    }
    json.Line(5, "]");
}

void WriteIndexes(JsonLines& json, const TableInfo& table) {
    json.Line(3, "\"indexes\": [");
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const IndexInfo& index = table.indexes[i];
        json.Line(4, "{\"index_id\": " + std::to_string(index.indexId) + ", \"name\": " +
                         JsonString(index.name) + ", \"rows\": " + std::to_string(index.rows) +
                         ", \"pages\": " + std::to_string(index.Pages()) +
                         ", \"lost_pages\": " + std::to_string(index.LostPages()) + ",");
        WriteUnits(json, index);
        json.Line(4, "}" + Comma(i, table.indexes.size()));
    }
    json.Line(3, "]");
}

void WriteTables(JsonLines& json, const DatabaseInspection& inspection) {
    json.Line(1, "\"tables\": [");
    for (std::size_t i = 0; i < inspection.tables.size(); ++i) {
        const TableInfo& table = inspection.tables[i];
        json.Line(2, "{");
        json.Line(3, "\"schema\": " + JsonString(table.schema) + ", \"name\": " + JsonString(table.name) +
                         ", \"object_id\": " + std::to_string(table.objectId) + ",");
        json.Line(3, "\"rows\": " + std::to_string(table.rows) +
                         ", \"pages\": " + std::to_string(table.Pages()) +
                         ", \"lost_pages\": " + std::to_string(table.LostPages()) +
                         ", \"whole\": " + (table.Whole() ? "true" : "false") + ",");
        WriteIndexes(json, table);
        json.Line(2, "}" + Comma(i, inspection.tables.size()));
    }
    json.Line(1, "],");
}

} // namespace

std::string InspectionJson(const DatabaseInspection& inspection, int indent) {
    JsonLines json(indent);
    json.Line(0, "{");
    json.Line(1, "\"database\": " + DatabaseObject(inspection) + ",");
    json.Line(1, "\"file_pages\": " + std::to_string(inspection.filePages) + ",");
    WriteTables(json, inspection);
    json.Line(1, "\"problems\": [");
    for (std::size_t i = 0; i < inspection.problems.size(); ++i)
        json.Line(2, JsonString(inspection.problems[i]) + Comma(i, inspection.problems.size()));
    json.Line(1, "]");
    json.Line(0, "}");
    return json.Text();
}

} // namespace vorthal::cli
