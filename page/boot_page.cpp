/*
 * Reads the boot record of a boot page: checks the page type, takes the page's first record, and
 * loads the version numbers, the database name, the last checkpoint's log sequence number and the
 * pointer to the first page of the allocation units table from fixed record offsets.
 */
#include "page/boot_page.h"

#include <string_view>

#include "base/bytes.h"
#include "base/utf16.h"
#include "page/page_header.h"
#include "page/page_records.h"

namespace vorthal {
namespace {

// Offsets in the boot record, counted from its first status byte.
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kCreateVersionOffset = 6;
constexpr std::size_t kNameOffset = 52;
constexpr std::size_t kNameBytes = 256; // nchar(128)
constexpr std::size_t kCheckpointOffset = 348;
constexpr std::size_t kFirstAllocationUnitsOffset = 516;
// The record must reach the end of the six-byte page pointer at 516, so 522 bytes are needed.
constexpr std::size_t kRecordBytesRead = kFirstAllocationUnitsOffset + 6;

// The name is padded to its width with blank bytes, which read as U+2020 in UTF-16.
std::string BootName(std::span<const std::uint8_t> bytes) {
    std::u16string units;
    // Reading stops at the first zero unit or at the end of the 256 bytes.
    for (std::size_t at = 0; at + 2 <= bytes.size(); at += 2) {
        const auto unit = static_cast<char16_t>(LoadLE16(bytes.data() + at));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    while (!units.empty() && (units.back() == u'\u2020' || units.back() == u' '))
        units.pop_back();
    return Utf16ToUtf8(units);
}

} // namespace

std::optional<BootInfo> ReadBootPage(PageBytes page) {
    if (PageHeader::At(page.data()).pageType() != kBootPageType)
        return std::nullopt;
    const auto records = PageRecords(page);
    if (records.empty())
        return std::nullopt;
    const auto fixed = records.front().Fixed(4, kRecordBytesRead - 4);
    if (!fixed)
        return std::nullopt;
    // Stepping back four bytes lets the offsets above, which count from the record's first status
    // byte, apply directly.
    const std::uint8_t* record = fixed->data() - 4;
    BootInfo boot;
    boot.version = LoadLE16(record + kVersionOffset);
    boot.createVersion = LoadLE16(record + kCreateVersionOffset);
    boot.name = BootName(std::span<const std::uint8_t>(record + kNameOffset, kNameBytes));
    // The checkpoint number takes ten bytes: two 32-bit parts and a 16-bit slot.
    boot.checkpoint = {LoadLE32(record + kCheckpointOffset), LoadLE32(record + kCheckpointOffset + 4),
                       LoadLE16(record + kCheckpointOffset + 8)};
    boot.firstAllocationUnits = {LoadLE32Signed(record + kFirstAllocationUnitsOffset),
                                 LoadLE16(record + kFirstAllocationUnitsOffset + 4)};
    return boot;
}

} // namespace vorthal
