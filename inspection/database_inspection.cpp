/*
 * Turns the catalogue rows of a page source into the list of user tables and judges the pages of
 * each. InspectDatabase reads the PFS allocation first, because ReadCatalogue needs it. It then
 * reads the catalogue rows and builds one TableInfo per user table from them through a
 * CatalogueIndex. Last, it hands each allocation unit to TakeUnitPages with its first IAM page and
 * its owner. Every stage appends to the one problems list of the inspection, so a failure in one
 * stage does not stop the later ones.
 */
#include "inspection/database_inspection.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <tuple>

#include "inspection/allocation.h"
#include "inspection/catalogue_reader.h"
#include "inspection/unit_pages.h"

namespace vorthal {
namespace {

// Compared whole with the two-byte type column, which Text returns as its bytes are stored, so the
// trailing space must stay.
constexpr std::string_view kUserTableType = "U ";
// Tables of the sys schema that carry the user-table type live in the server's own resource
// database and have no rows or pages in this file.
constexpr std::int32_t kSysSchema = 4;

// Words for a unit type in problem labels; an unknown type keeps its number, e.g. 4 gives
// "allocation unit type 4".
std::string UnitKind(std::uint8_t type) {
    switch (type) {
    case 1:
        return "in-row data";
    case 2:
        return "large objects";
    case 3:
        return "row overflow";
    default:
        return "allocation unit type " + std::to_string(type);
    }
}

// The catalogue rows indexed the ways the tables are put together.
struct CatalogueIndex {
    // emplace does not overwrite, so a repeated schema id keeps its first name.
    std::map<std::int32_t, std::string> schemas;
    // Pointers into the CatalogueRows given to the constructor, which must outlive this index; an
    // object may have several rowsets.
    std::map<std::int32_t, std::vector<const RowsetRow*>> rowsetsByObject;
    std::map<std::pair<std::int32_t, std::int32_t>, const IndexRow*> indexes;
    // A multimap because several units can name the same owner rowset.
    std::multimap<std::int64_t, const AllocationUnitRow*> unitsByRowset;

    explicit CatalogueIndex(const CatalogueRows& rows) {
        for (const auto& schema : rows.schemas)
            schemas.emplace(schema.id, schema.name);
        for (const auto& rowset : rows.rowsets)
            rowsetsByObject[rowset.objectId].push_back(&rowset);
        for (const auto& index : rows.indexes)
            indexes.emplace(std::make_pair(index.objectId, index.indexId), &index);
        for (const auto& unit : rows.allocationUnits)
            unitsByRowset.emplace(unit.ownerRowset, &unit);
    }

    // An unknown id still yields a label, e.g. 7 gives "schema 7".
    std::string SchemaName(std::int32_t id) const {
        const auto found = schemas.find(id);
        return found != schemas.end() ? found->second : "schema " + std::to_string(id);
    }
};

TableInfo AssembleTable(const ObjectRow& object, const CatalogueIndex& catalogue) {
    TableInfo table{object.id, catalogue.SchemaName(object.schemaId), object.name, 0, {}};
    // A std::map, so indexes come out in ascending id and the front of table.indexes is the heap
    // or clustered index when there is one, as NoteWhatIsUnknown and TableInfo::Whole assume.
    std::map<std::int32_t, IndexInfo> byIndex;
    const auto rowsets = catalogue.rowsetsByObject.find(object.id);
    // An object with no rowset comes back with no indexes, and NoteWhatIsUnknown reports it.
    if (rowsets == catalogue.rowsetsByObject.end())
        return table;
    for (const RowsetRow* rowset : rowsets->second) {
        IndexInfo& index = byIndex[rowset->indexId];
        index.indexId = rowset->indexId;
        // Rowsets that share an index id are summed, e.g. partitions of 100 and 250 rows give 350.
        index.rows += rowset->rows;
        const auto [first, last] = catalogue.unitsByRowset.equal_range(rowset->id);
        // Each unit starts with the catalogue's used pages as its recorded pages, with no pages
        // and no losses, and with a complete map; TakeUnitPages fills in the rest.
        for (auto it = first; it != last; ++it)
            index.units.push_back({it->second->id, it->second->type, it->second->usedPages, 0, 0, {}, true});
    }
    for (auto& [indexId, index] : byIndex) {
        const auto named = catalogue.indexes.find({object.id, indexId});
        if (named != catalogue.indexes.end())
            index.name = named->second->name;
        // Only ids 0 and 1 add to the table's rows, so the rows a nonclustered index repeats are
        // not counted twice.
        if (indexId <= 1)
            table.rows += index.rows;
        table.indexes.push_back(std::move(index));
    }
    return table;
}

void NoteWhatIsUnknown(const TableInfo& table, std::vector<std::string>& problems) {
    const std::string name = table.schema + "." + table.name + ": ";
    if (table.indexes.empty()) {
        problems.push_back(name + "no rowset is recorded for it: its rows and pages are unknown");
        return;
    }
    // Ids are ascending, so a first id above 1 means there is neither a heap nor a clustered
    // index.
    if (table.indexes.front().indexId > 1)
        problems.push_back(name + "no heap or clustered index is recorded for it: its rows are unknown");
    for (const auto& index : table.indexes) {
        if (index.units.empty())
            problems.push_back(name + "no allocation unit is recorded for index " +
                               std::to_string(index.indexId) + ": its pages are unknown");
    }
}

std::vector<TableInfo> AssembleTables(const CatalogueRows& rows, std::vector<std::string>& problems) {
    const CatalogueIndex catalogue(rows);
    std::vector<TableInfo> tables;
    for (const auto& object : rows.objects) {
        if (object.type != kUserTableType || object.schemaId == kSysSchema)
            continue;
        tables.push_back(AssembleTable(object, catalogue));
        NoteWhatIsUnknown(tables.back(), problems);
    }
    // The object id breaks ties between equal schema and name, so the order never depends on the
    // order of the catalogue rows.
    std::sort(tables.begin(), tables.end(), [](const TableInfo& a, const TableInfo& b) {
        return std::tie(a.schema, a.name, a.objectId) < std::tie(b.schema, b.name, b.objectId);
    });
    return tables;
}

// A linear search; an unknown unit gets a default-constructed pointer.
PagePointer FirstIamOf(const CatalogueRows& rows, std::int64_t unitId) {
    for (const auto& unit : rows.allocationUnits)
        if (unit.id == unitId)
            return unit.firstIamPage;
    return {};
}

void JudgePages(PageSource& source, const PageEvidence& evidence, const CatalogueRows& rows, TableInfo& table,
                std::vector<std::string>& problems) {
    for (auto& index : table.indexes) {
        for (auto& unit : index.units) {
            // Labels problems like "dbo.Orders (heap, in-row data)" or "dbo.Orders (index
            // PK_Orders, row overflow)".
            const std::string what = table.schema + "." + table.name + " (" +
                                     (index.indexId == 0 ? std::string("heap") : "index " + index.name) +
                                     ", " + UnitKind(unit.type) + ")";
            // The owner pairs the unit id with the object id, so pages whose header still names
            // the object are accepted too.
            TakeUnitPages(source, evidence, FirstIamOf(rows, unit.id), {unit.id, table.objectId}, what, unit,
                          problems);
        }
    }
}

// Starts from a 64-bit zero, so the total is summed in 64 bits whatever type the counter returns.
template <typename Item, typename Count> std::int64_t Sum(const std::vector<Item>& items, Count count) {
    return std::accumulate(items.begin(), items.end(), std::int64_t{0},
                           [&](std::int64_t total, const Item& item) { return total + count(item); });
}

} // namespace

std::int64_t IndexInfo::Pages() const {
    return Sum(units, [](const AllocationUnitInfo& unit) { return unit.pages; });
}

std::int64_t IndexInfo::LostPages() const {
    return Sum(units,
               [](const AllocationUnitInfo& unit) { return static_cast<std::int64_t>(unit.lost.size()); });
}

std::int64_t TableInfo::Pages() const {
    return Sum(indexes, [](const IndexInfo& index) { return index.Pages(); });
}

std::int64_t TableInfo::LostPages() const {
    return Sum(indexes, [](const IndexInfo& index) { return index.LostPages(); });
}

// False when there are no indexes, when the first index is not a heap or clustered index, or when
// any page is lost; otherwise each index needs at least one unit and each unit a complete map.
bool TableInfo::Whole() const {
    if (indexes.empty() || indexes.front().indexId > 1 || LostPages() > 0)
        return false;
    return std::all_of(indexes.begin(), indexes.end(), [](const IndexInfo& index) {
        return !index.units.empty() &&
               std::all_of(index.units.begin(), index.units.end(),
                           [](const AllocationUnitInfo& unit) { return unit.mapComplete; });
    });
}

DatabaseInspection InspectDatabase(PageSource& source, const std::set<std::int32_t>& unreadablePages) {
    DatabaseInspection inspection;
    inspection.filePages = source.PageCount();
    // Read before the catalogue, whose broken chains are completed from it.
    const PfsAllocation pfs = PfsAllocation::Read(source, inspection.filePages, inspection.problems);
    const CatalogueRows rows = ReadCatalogue(source, pfs, inspection.problems);
    inspection.boot = rows.boot;
    inspection.tables = AssembleTables(rows, inspection.problems);
    // Pages are judged after sorting, so problems about pages follow the table order.
    for (auto& table : inspection.tables)
        JudgePages(source, {pfs, unreadablePages}, rows, table, inspection.problems);
    return inspection;
}

} // namespace vorthal
