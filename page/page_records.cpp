/*
 * Reads a page's rows into RecordView objects whose spans point into the page bytes. PageRecords
 * walks the slot array backwards from the page end and passes each nonzero offset to ParseRecord,
 * with the slot array's start as the limit. ParseRecord reads the prefix, fixed part, column count
 * and optional null bitmap, then hands the Cursor to VariableColumns. RowPayload and NvarcharText
 * are standalone helpers for allocation rows and text columns.
 */
#include "page/page_records.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/utf16.h"
#include "page/page_header.h"

namespace vorthal {
namespace {

constexpr std::uint8_t kHasNullBitmap = 0x10;
constexpr std::uint8_t kHasVariableColumns = 0x20;
constexpr std::size_t kSlotBytes = 2;

// Reads little-endian 16-bit values forward from `at`. A read that would cross `limit` returns
// nothing and leaves `at` where it was.
struct Cursor {
    PageBytes page;
    std::size_t at;
    std::size_t limit;

    std::optional<std::uint16_t> Take16() {
        if (at + 2 > limit)
            return std::nullopt;
        const std::uint16_t value = LoadLE16(page.data() + at);
        at += 2;
        return value;
    }
};

// The end offsets of the variable-length columns, turned into views; nothing when one of them
// runs backwards or past the limit.
std::optional<std::vector<std::span<const std::uint8_t>>> VariableColumns(Cursor& cursor,
                                                                          std::size_t recordStart) {
    const auto count = cursor.Take16();
    // The whole end-offset array is checked to fit before any of it is read, so the loop below can
    // dereference Take16 without testing it.
    if (!count || cursor.at + std::size_t{*count} * 2 > cursor.limit)
        return std::nullopt;
    std::vector<std::span<const std::uint8_t>> columns;
    columns.reserve(*count);
    // Column data starts right after the offset array: a count of 2 with the cursor at 30 puts the
    // first column at 34.
    std::size_t start = cursor.at + std::size_t{*count} * 2;
    for (std::uint16_t i = 0; i < *count; ++i) {
        // The top bit marks a column stored off the row; the rest is its end offset.
        const std::size_t end = recordStart + (*cursor.Take16() & std::size_t{0x7FFF});
        // An end equal to the start gives an empty column; a smaller one is rejected.
        if (end < start || end > cursor.limit)
            return std::nullopt;
        columns.push_back(cursor.page.subspan(start, end - start));
        start = end;
    }
    return columns;
}

} // namespace

std::optional<std::span<const std::uint8_t>> RecordView::Fixed(std::size_t offset, std::size_t length) const {
    // Offsets below 4 would reach the status bytes and fixed-end field. Comparing length with size
    // minus offset avoids overflow in offset plus length.
    if (offset < 4 || offset > fixed_.size() || length > fixed_.size() - offset)
        return std::nullopt;
    return fixed_.subspan(offset, length);
}

bool RecordView::IsNull(std::uint16_t bit) const {
    if (bit == 0 || bit > columnCount_)
        return true;
    if (!hasNullBitmap_)
        return false;
    const std::size_t index = bit - 1u;
    // Bit 10 gives index 9, which reads bit 1 of bitmap byte 1.
    return ((nullBits_[index / 8] >> (index % 8)) & 1) != 0;
}

std::optional<std::span<const std::uint8_t>> RecordView::Variable(std::size_t index) const {
    if (index == 0 || index > variable_.size())
        return std::nullopt;
    return variable_[index - 1];
}

std::optional<RecordView> ParseRecord(PageBytes page, std::size_t offset, std::size_t limit) {
    // The 4-byte prefix (status A, status B and fixed end) must fit after the header and before
    // the limit.
    if (limit > page.size() || offset < kPageHeaderSize || offset + 4 > limit)
        return std::nullopt;
    const std::uint8_t statusA = page[offset];
    // The fixed end counts from the record's first byte and includes the prefix, hence the minimum
    // of 4.
    const std::size_t fixedEnd = LoadLE16(page.data() + offset + 2);
    if (fixedEnd < 4 || offset + fixedEnd > limit)
        return std::nullopt;
    RecordView record;
    record.type_ = static_cast<RecordType>((statusA >> 1) & 7);
    record.fixed_ = page.subspan(offset, fixedEnd);
    Cursor cursor{page, offset + fixedEnd, limit};
    const auto columns = cursor.Take16();
    if (!columns)
        return std::nullopt;
    record.columnCount_ = *columns;
    if ((statusA & kHasNullBitmap) != 0) {
        // The bitmap holds one bit per column, rounded up: 10 columns take 2 bytes.
        const std::size_t bitmapBytes = (std::size_t{*columns} + 7) / 8;
        if (cursor.at + bitmapBytes > limit)
            return std::nullopt;
        record.hasNullBitmap_ = true;
        record.nullBits_ = page.subspan(cursor.at, bitmapBytes);
        cursor.at += bitmapBytes;
    }
    if ((statusA & kHasVariableColumns) != 0) {
        auto variable = VariableColumns(cursor, offset);
        if (!variable)
            return std::nullopt;
        record.variable_ = std::move(*variable);
    }
    return record;
}

std::vector<RecordView> PageRecords(PageBytes page, int* damagedSlots) {
    const std::size_t slots = PageHeader::At(page.data()).slotCount();
    std::vector<RecordView> records;
    // A slot array large enough to overlap the header makes every slot count as damaged, and none
    // is read.
    if (slots * kSlotBytes > kPageSize - kPageHeaderSize) {
        if (damagedSlots != nullptr)
            *damagedSlots += static_cast<int>(slots);
        return records;
    }
    // With 3 slots the slot array takes the last 6 bytes, so records must end before kPageSize
    // minus 6.
    const std::size_t limit = kPageSize - slots * kSlotBytes;
    records.reserve(slots);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        // Slot 0 is the last two bytes of the page; later slots lie further back.
        const std::size_t offset = LoadLE16(page.data() + kPageSize - kSlotBytes * (slot + 1));
        if (offset == 0)
            continue; // a slot freed by a delete
        auto record = ParseRecord(page, offset, limit);
        if (record)
            records.push_back(std::move(*record));
        else if (damagedSlots != nullptr)
            ++*damagedSlots;
    }
    return records;
}

std::optional<std::span<const std::uint8_t>> RowPayload(PageBytes page, int slot) {
    const auto offset = SlotOffset(page, slot);
    // A slot offset that is missing, negative, inside the header or too close to the page end to
    // hold the 4-byte row header yields nothing.
    if (!offset || *offset < static_cast<std::int16_t>(kPageHeaderSize) ||
        static_cast<std::size_t>(*offset) + 4 > kPageSize)
        return std::nullopt;
    const auto start = static_cast<std::size_t>(*offset);
    const std::size_t length = LoadLE16(page.data() + start + 2);
    if (length < 4)
        return std::nullopt;
    // A length running past the page end is cut at the end rather than rejected.
    const std::size_t end = std::min(start + length, kPageSize);
    return page.subspan(start + 4, end - start - 4);
}

std::string NvarcharText(std::span<const std::uint8_t> bytes) {
    // Integer division drops an odd trailing byte.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(LoadLE16(bytes.data() + 2 * i));
    return Utf16ToUtf8(units);
}

} // namespace vorthal
