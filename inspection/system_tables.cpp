/*
 * Decodes rows of the system base tables from records through a TableLayout per table, which maps
 * each column ordinal to a place in the record. A positive place is the byte offset of a fixed
 * column; a negative one is the negated number of a variable column. BuiltInSystemLayouts gives
 * the known places, and ApplyColumnMetadata moves them to those the file's own column metadata
 * records when type and kind agree. The Read…Row functions take their columns through Integer,
 * Pointer and Text, which return nothing when a column is unknown, null or unreadable. A row
 * lacking a required column yields nothing.
 */
#include "inspection/system_tables.h"

#include <map>
#include <utility>

#include "base/bytes.h"

namespace vorthal {
namespace {

// Type ids of the column metadata.
constexpr std::uint8_t kBigInt = 127;
constexpr std::uint8_t kInt = 56;
constexpr std::uint8_t kTinyInt = 48;
constexpr std::uint8_t kBinary = 173;
constexpr std::uint8_t kChar = 175;
constexpr std::uint8_t kNvarchar = 231;

// Column ordinals of the system tables.
namespace allocation_units {
// Gaps in the ordinals are columns these rows do not read.
constexpr std::uint16_t kId = 1, kType = 2, kOwner = 3, kFirstPage = 6, kRootPage = 7, kFirstIam = 8,
                        kUsed = 9;
}
namespace rowsets {
constexpr std::uint16_t kId = 1, kObject = 3, kIndex = 4, kRows = 8;
}
namespace objects {
constexpr std::uint16_t kId = 1, kName = 2, kSchema = 3, kType = 6;
}
namespace indexes {
constexpr std::uint16_t kObject = 1, kIndex = 2, kName = 3, kType = 7;
}
namespace class_objects {
constexpr std::uint16_t kClass = 1, kId = 2, kName = 3;
constexpr std::int64_t kSchemaClass = 50;
} // namespace class_objects
namespace column_metadata {
constexpr std::uint16_t kRowset = 1, kOrdinal = 2, kTypeInfo = 5, kOffset = 10, kNullBit = 11;
}

ColumnPlace Fixed(std::uint16_t ordinal, std::int16_t offset, std::uint8_t type, std::uint16_t length) {
    return {ordinal, offset, ordinal, type, length};
}
// The variable column's number is stored negated, e.g. 1 becomes -1, and Text turns it back.
ColumnPlace Variable(std::uint16_t ordinal, std::int16_t index, std::uint8_t type) {
    return {ordinal, static_cast<std::int16_t>(-index), ordinal, type, 0};
}

// Nothing when the layout lacks the ordinal or the record marks the column's null bit.
const ColumnPlace* Place(const TableLayout& layout, std::uint16_t ordinal, const RecordView& record) {
    const ColumnPlace* place = layout.Column(ordinal);
    if (place == nullptr || record.IsNull(place->nullBit))
        return nullptr;
    return place;
}

std::optional<std::int64_t> Integer(const RecordView& record, const TableLayout& layout,
                                    std::uint16_t ordinal) {
    const ColumnPlace* place = Place(layout, ordinal, record);
    // Only fixed columns hold integers, so a zero or negative place yields nothing.
    if (place == nullptr || place->leafOffset <= 0)
        return std::nullopt;
    const auto bytes = record.Fixed(static_cast<std::size_t>(place->leafOffset), place->length);
    if (!bytes)
        return std::nullopt;
    // The length picks the width: one byte is read unsigned, 2, 4 and 8 bytes signed
    // little-endian, and any other length yields nothing.
    switch (place->length) {
    case 1:
        return (*bytes)[0];
    case 2:
        return LoadLE16Signed(bytes->data());
    case 4:
        return LoadLE32Signed(bytes->data());
    case 8:
        return LoadLE64Signed(bytes->data());
    default:
        return std::nullopt;
    }
}

std::optional<PagePointer> Pointer(const RecordView& record, const TableLayout& layout,
                                   std::uint16_t ordinal) {
    const ColumnPlace* place = Place(layout, ordinal, record);
    // Six bytes: a signed 32-bit number followed by an unsigned 16-bit one, both little-endian.
    if (place == nullptr || place->leafOffset <= 0 || place->length != 6)
        return std::nullopt;
    const auto bytes = record.Fixed(static_cast<std::size_t>(place->leafOffset), 6);
    if (!bytes)
        return std::nullopt;
    return PagePointer{LoadLE32Signed(bytes->data()), LoadLE16(bytes->data() + 4)};
}

std::optional<std::string> Text(const RecordView& record, const TableLayout& layout, std::uint16_t ordinal) {
    const ColumnPlace* place = Place(layout, ordinal, record);
    if (place == nullptr)
        return std::nullopt;
    // A negative place is a variable column, decoded as nvarchar whatever type the layout names.
    if (place->leafOffset < 0) {
        const auto bytes = record.Variable(static_cast<std::size_t>(-place->leafOffset));
        if (!bytes)
            return std::nullopt;
        return NvarcharText(*bytes);
    }
    // A fixed column's bytes are copied as they are, padding included, e.g. the two-byte object
    // type.
    const auto bytes = record.Fixed(static_cast<std::size_t>(place->leafOffset), place->length);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool SameKindOfPlace(const ColumnPlace& builtIn, std::int16_t leafOffset) {
    // A fixed built-in column accepts only metadata offsets of 4 or more, and a variable one only
    // negative places, so metadata never turns one kind into the other.
    return builtIn.leafOffset > 0 ? leafOffset >= 4 : leafOffset < 0;
}

} // namespace

const ColumnPlace* TableLayout::Column(std::uint16_t ordinal) const {
    // The first column with the ordinal wins; the built-in layouts list each ordinal once.
    for (const auto& column : columns)
        if (column.ordinal == ordinal)
            return &column;
    return nullptr;
}

SystemLayouts BuiltInSystemLayouts() {
    using namespace allocation_units;
    // The first member of each layout is the id that ApplyColumnMetadata matches against the
    // rowset ids of metadata rows.
    SystemLayouts layouts;
    layouts.allocationUnits = {kAllocationUnitsUnit,
                               {Fixed(kId, 4, kBigInt, 8), Fixed(kType, 12, kTinyInt, 1),
                                Fixed(kOwner, 13, kBigInt, 8), Fixed(kFirstPage, 27, kBinary, 6),
                                Fixed(kRootPage, 33, kBinary, 6), Fixed(kFirstIam, 39, kBinary, 6),
                                Fixed(kUsed, 45, kBigInt, 8)}};
    layouts.rowsets = {kRowsetsUnit,
                       {Fixed(rowsets::kId, 4, kBigInt, 8), Fixed(rowsets::kObject, 13, kInt, 4),
                        Fixed(rowsets::kIndex, 17, kInt, 4), Fixed(rowsets::kRows, 31, kBigInt, 8)}};
    layouts.objects = {kObjectsUnit,
                       {Fixed(objects::kId, 4, kInt, 4), Variable(objects::kName, 1, kNvarchar),
                        Fixed(objects::kSchema, 8, kInt, 4), Fixed(objects::kType, 17, kChar, 2)}};
    layouts.indexes = {kIndexesUnit,
                       {Fixed(indexes::kObject, 4, kInt, 4), Fixed(indexes::kIndex, 8, kInt, 4),
                        Variable(indexes::kName, 1, kNvarchar), Fixed(indexes::kType, 21, kTinyInt, 1)}};
    layouts.classObjects = {kClassObjectsUnit,
                            {Fixed(class_objects::kClass, 4, kTinyInt, 1),
                             Fixed(class_objects::kId, 5, kInt, 4),
                             Variable(class_objects::kName, 1, kNvarchar)}};
    layouts.columnMetadata = {
        kColumnMetadataUnit,
        {Fixed(column_metadata::kRowset, 4, kBigInt, 8), Fixed(column_metadata::kOrdinal, 12, kInt, 4),
         Fixed(column_metadata::kTypeInfo, 28, kInt, 4), Fixed(column_metadata::kOffset, 44, kInt, 4),
         Fixed(column_metadata::kNullBit, 48, kInt, 4)}};
    return layouts;
}

int SystemLayouts::ApplyColumnMetadata(const std::vector<ColumnMetadataRow>& metadata) {
    // Keyed by rowset id and ordinal; a repeated pair keeps its first row.
    std::map<std::pair<std::int64_t, std::uint16_t>, const ColumnMetadataRow*> byColumn;
    for (const auto& row : metadata)
        byColumn.emplace(std::make_pair(row.rowsetId, row.ordinal), &row);
    int changed = 0;
    for (TableLayout* layout :
         {&allocationUnits, &rowsets, &objects, &indexes, &classObjects, &columnMetadata}) {
        for (auto& column : layout->columns) {
            const auto found = byColumn.find({layout->rowsetId, column.ordinal});
            if (found == byColumn.end())
                continue;
            const ColumnMetadataRow& row = *found->second;
            // The low byte of the type info must equal the built-in type id and the place must be
            // of the same kind; otherwise the built-in place stays.
            if ((row.typeInfo & 0xFF) != column.typeId || !SameKindOfPlace(column, row.leafOffset))
                continue;
            // Only real moves are counted, e.g. a row giving offset 13 for a column built in at 12
            // counts one, and a row repeating the built-in place counts none.
            if (row.leafOffset != column.leafOffset || row.nullBit != column.nullBit)
                ++changed;
            column.leafOffset = row.leafOffset;
            column.nullBit = row.nullBit;
        }
    }
    return changed;
}

std::optional<AllocationUnitRow> ReadAllocationUnitRow(const RecordView& record, const TableLayout& layout) {
    using namespace allocation_units;
    const auto id = Integer(record, layout, kId);
    const auto type = Integer(record, layout, kType);
    const auto owner = Integer(record, layout, kOwner);
    const auto first = Pointer(record, layout, kFirstPage);
    const auto root = Pointer(record, layout, kRootPage);
    const auto firstIam = Pointer(record, layout, kFirstIam);
    const auto used = Integer(record, layout, kUsed);
    // All seven columns are required; a single missing one drops the row.
    if (!id || !type || !owner || !first || !root || !firstIam || !used)
        return std::nullopt;
    return AllocationUnitRow{*id, static_cast<std::uint8_t>(*type), *owner, *first, *root, *firstIam, *used};
}

std::optional<RowsetRow> ReadRowsetRow(const RecordView& record, const TableLayout& layout) {
    const auto id = Integer(record, layout, rowsets::kId);
    const auto object = Integer(record, layout, rowsets::kObject);
    const auto index = Integer(record, layout, rowsets::kIndex);
    const auto rows = Integer(record, layout, rowsets::kRows);
    if (!id || !object || !index || !rows)
        return std::nullopt;
    return RowsetRow{*id, static_cast<std::int32_t>(*object), static_cast<std::int32_t>(*index), *rows};
}

std::optional<ObjectRow> ReadObjectRow(const RecordView& record, const TableLayout& layout) {
    const auto id = Integer(record, layout, objects::kId);
    auto name = Text(record, layout, objects::kName);
    const auto schema = Integer(record, layout, objects::kSchema);
    auto type = Text(record, layout, objects::kType);
    if (!id || !name || !schema || !type)
        return std::nullopt;
    return ObjectRow{static_cast<std::int32_t>(*id), std::move(*name), static_cast<std::int32_t>(*schema),
                     std::move(*type)};
}

std::optional<IndexRow> ReadIndexRow(const RecordView& record, const TableLayout& layout) {
    const auto object = Integer(record, layout, indexes::kObject);
    const auto index = Integer(record, layout, indexes::kIndex);
    const auto type = Integer(record, layout, indexes::kType);
    if (!object || !index || !type)
        return std::nullopt;
    // Only the name is optional: a missing or null name becomes empty, so a heap still yields a
    // row.
    return IndexRow{static_cast<std::int32_t>(*object), static_cast<std::int32_t>(*index),
                    Text(record, layout, indexes::kName).value_or(""), static_cast<std::uint8_t>(*type)};
}

std::optional<SchemaRow> ReadSchemaRow(const RecordView& record, const TableLayout& layout) {
    const auto kind = Integer(record, layout, class_objects::kClass);
    const auto id = Integer(record, layout, class_objects::kId);
    auto name = Text(record, layout, class_objects::kName);
    // Rows of any class other than schemas yield nothing, just as unreadable ones do.
    if (!kind || *kind != class_objects::kSchemaClass || !id || !name)
        return std::nullopt;
    return SchemaRow{static_cast<std::int32_t>(*id), std::move(*name)};
}

std::optional<ColumnMetadataRow> ReadColumnMetadataRow(const RecordView& record, const TableLayout& layout) {
    using namespace column_metadata;
    const auto rowset = Integer(record, layout, kRowset);
    const auto ordinal = Integer(record, layout, kOrdinal);
    const auto typeInfo = Integer(record, layout, kTypeInfo);
    // Four bytes are read; their low 16 bits taken as signed give variable columns their negative
    // places, e.g. 0x0000FFFF becomes -1.
    const auto offset = Integer(record, layout, kOffset);
    const auto nullBit = Integer(record, layout, kNullBit);
    if (!rowset || !ordinal || !typeInfo || !offset || !nullBit)
        return std::nullopt;
    // The low 16 bits of the offset are the place in a leaf record.
    return ColumnMetadataRow{
        *rowset, static_cast<std::uint16_t>(*ordinal), static_cast<std::uint32_t>(*typeInfo),
        static_cast<std::int16_t>(*offset & 0xFFFF), static_cast<std::uint16_t>(*nullBit)};
}

} // namespace vorthal
