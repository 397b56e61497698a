// The rows of the system base tables that say which tables a database holds and where their
// pages are: allocation units, rowsets, objects, indexes, schemas, and the column metadata
// that describes how each rowset lays out its records.
//
// The columns read here lie at the same places from the 2005 file format to the 2016 one; where
// a file carries column metadata for these tables, that metadata decides the places instead
// (a later format may move a column), as long as it agrees on the column's type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "page/boot_page.h"
#include "page/page_records.h"

namespace vorthal {

// Allocation unit ids of the system base tables: (index id << 48) | (object id << 16); their
// rowset ids are the same numbers.
inline constexpr std::int64_t kColumnMetadataUnit = std::int64_t{3} << 16;
inline constexpr std::int64_t kRowsetsUnit = std::int64_t{5} << 16;
inline constexpr std::int64_t kAllocationUnitsUnit = std::int64_t{7} << 16;
inline constexpr std::int64_t kObjectsUnit = (std::int64_t{1} << 48) | (std::int64_t{34} << 16);
inline constexpr std::int64_t kIndexesUnit = (std::int64_t{1} << 48) | (std::int64_t{54} << 16);
inline constexpr std::int64_t kClassObjectsUnit = (std::int64_t{1} << 48) | (std::int64_t{64} << 16);

// Where a column lies in a record: a fixed column at a record offset, or the n-th variable-
// length column; the null bit and the type id as the column metadata gives them.
struct ColumnPlace {
    std::uint16_t ordinal = 0;
    std::int16_t leafOffset = 0; // > 0: fixed, at this record offset; < 0: variable column -n
    std::uint16_t nullBit = 0;
    std::uint8_t typeId = 0;
    std::uint16_t length = 0; // bytes of a fixed column
    bool operator==(const ColumnPlace&) const = default;
};

// The columns of one system table that the reader uses.
struct TableLayout {
    std::int64_t rowsetId = 0;
    std::vector<ColumnPlace> columns;
    const ColumnPlace* Column(std::uint16_t ordinal) const;
};

// One row of the column metadata.
struct ColumnMetadataRow {
    std::int64_t rowsetId = 0;
    std::uint16_t ordinal = 0;
    std::uint32_t typeInfo = 0; // low byte: type id
    std::int16_t leafOffset = 0;
    std::uint16_t nullBit = 0;
};

// The layouts the reader uses, each one possibly corrected by the file's column metadata.
struct SystemLayouts {
    TableLayout allocationUnits, rowsets, objects, indexes, classObjects, columnMetadata;
    // Takes the places of the columns from `metadata` where it describes them with the same
    // type; returns how many places changed.
    int ApplyColumnMetadata(const std::vector<ColumnMetadataRow>& metadata);
};
SystemLayouts BuiltInSystemLayouts();

struct AllocationUnitRow {
    std::int64_t id = 0;
    std::uint8_t type = 0; // 1 in-row data, 2 large objects, 3 row overflow
    std::int64_t ownerRowset = 0;
    PagePointer firstPage, rootPage, firstIamPage;
    std::int64_t usedPages = 0;
};
struct RowsetRow {
    std::int64_t id = 0;
    std::int32_t objectId = 0;
    std::int32_t indexId = 0;
    std::int64_t rows = 0;
};
struct ObjectRow {
    std::int32_t id = 0;
    std::string name;
    std::int32_t schemaId = 0;
    std::string type; // two characters: "U " for a user table
};
struct IndexRow {
    std::int32_t objectId = 0;
    std::int32_t indexId = 0;
    std::string name; // empty for a heap
    std::uint8_t type = 0;
};
struct SchemaRow {
    std::int32_t id = 0;
    std::string name;
};

// Each reader takes a record of its table and gives nothing when a column it needs is missing
// or null.
std::optional<AllocationUnitRow> ReadAllocationUnitRow(const RecordView& record, const TableLayout& layout);
std::optional<RowsetRow> ReadRowsetRow(const RecordView& record, const TableLayout& layout);
std::optional<ObjectRow> ReadObjectRow(const RecordView& record, const TableLayout& layout);
std::optional<IndexRow> ReadIndexRow(const RecordView& record, const TableLayout& layout);
// Only rows of class 50 (schemas) give a row.
std::optional<SchemaRow> ReadSchemaRow(const RecordView& record, const TableLayout& layout);
std::optional<ColumnMetadataRow> ReadColumnMetadataRow(const RecordView& record, const TableLayout& layout);

} // namespace vorthal
