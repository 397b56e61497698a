// The records of a database page, read with every offset and length checked against the page:
// a damaged page yields fewer records, never a read outside it.
//
// A record: status byte A (bits 1-3 the record type, bit 4 a null bitmap follows the fixed
// part, bit 5 variable-length columns follow), status byte B, the end of the fixed part as a
// 16-bit offset, the fixed columns, the column count, the null bitmap (one bit per column),
// the count of variable-length columns and the end offset of each, then their bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "page/page_bytes.h"

namespace vorthal {

enum class RecordType : std::uint8_t {
    kPrimary = 0,
    kForwarded = 1,
    kForwardingStub = 2,
    kIndex = 3,
    kBlobFragment = 4,
    kGhostIndex = 5,
    kGhostData = 6,
    kGhostVersion = 7,
};

// A parsed record: views into the page it was read from.
class RecordView {
  public:
    RecordType type() const { return type_; }
    std::uint16_t columnCount() const { return columnCount_; }
    // Bytes from the record's first byte to the end of its fixed part.
    std::size_t fixedEnd() const { return fixed_.size(); }
    // The fixed part from record offset `offset` (4 is the first column), or nothing when the
    // bytes lie outside the fixed part.
    std::optional<std::span<const std::uint8_t>> Fixed(std::size_t offset, std::size_t length) const;
    // Null bit `bit` (1-based, as the column metadata numbers them); a record without a null
    // bitmap has no null columns. A bit past the column count reads as null.
    bool IsNull(std::uint16_t bit) const;
    // Variable-length column `index` (1-based); nothing when the record has fewer.
    std::optional<std::span<const std::uint8_t>> Variable(std::size_t index) const;

  private:
    friend std::optional<RecordView> ParseRecord(PageBytes page, std::size_t offset, std::size_t limit);
    RecordType type_ = RecordType::kPrimary;
    std::span<const std::uint8_t> fixed_;    // from the record's first byte to the fixed part's end
    std::span<const std::uint8_t> nullBits_; // empty when the record carries none
    bool hasNullBitmap_ = false;
    std::uint16_t columnCount_ = 0;
    std::vector<std::span<const std::uint8_t>> variable_;
};

// The record at `offset`, every part of which must lie before `limit` (the start of the slot
// array); nothing when its structure does not fit.
std::optional<RecordView> ParseRecord(PageBytes page, std::size_t offset, std::size_t limit);

// The records of the page in slot order; slots that point outside the record area or at a
// record that does not parse are counted in `damagedSlots` (when given) and left out.
std::vector<RecordView> PageRecords(PageBytes page, int* damagedSlots = nullptr);

// The payload of the row in slot `slot` of an allocation page (PFS, IAM): the bytes after the
// four-byte row header, as many as the length at row offset + 2 gives, cut at the end of the
// page. Nothing when the slot points outside the page or the length is below 4.
std::optional<std::span<const std::uint8_t>> RowPayload(PageBytes page, int slot);

// A column of type nvarchar as UTF-8 text (an odd trailing byte is dropped).
std::string NvarcharText(std::span<const std::uint8_t> bytes);

} // namespace vorthal
