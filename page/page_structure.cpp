#include "page/page_structure.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/bytes.h"
#include "page/page_header.h"
#include "page/page_recognition.h"
#include "page/page_verification.h"

namespace vorthal {
namespace {

constexpr std::size_t kBodyBytes = kPageSize - kPageHeaderSize;
constexpr std::size_t kSlotBytes = 2;
// The first status byte of a row: bits 1 to 3 give the record type; bit 4 a null bitmap, bit 5
// variable-length columns, bit 6 a version tag; bits 0 and 7 are never set.
constexpr std::uint8_t kUnusedStatusBits = 0x81;
constexpr std::uint8_t kNullBitmapBit = 0x10;
constexpr std::uint8_t kVariableColumnsBit = 0x20;
constexpr std::uint8_t kVersionTagBit = 0x40;
constexpr std::size_t kVersionTagBytes = 14;
constexpr std::size_t kForwardingStubBytes = 9;
constexpr int kForwardingStub = 2;

int RecordType(std::uint8_t status) {
    return (status >> 1) & 7;
}

// The record types each page type holds, one bit per type; all of them for types not listed.
std::uint8_t AllowedRecordTypes(std::uint8_t pageType) {
    switch (pageType) {
    case kDataPageType: return 0b1100'0111;  // primary, forwarded, forwarding stub, ghost data and version
    case kIndexPageType: return 0b0010'1000; // index, ghost index
    case kTextMixPageType:
    case kTextTreePageType: return 0b0001'0000; // text and image fragments
    case kGamPageType:
    case kSgamPageType:
    case kIamPageType:
    case kPfsPageType:
    case kBootPageType:
    case kFileHeaderPageType:
    case kDifferentialMapPageType:
    case kMinimalLogMapPageType: return 0b0000'0001; // allocation and file pages: plain rows
    default: return 0xFF;
    }
}

// Zero slots are rows deleted from a page that keeps its slot array.
bool AllowsDeletedSlots(std::uint8_t pageType) {
    return pageType == kDataPageType || pageType == kTextMixPageType;
}

struct RowLength {
    bool valid = true;
    std::size_t bytes = 0; // 0: the row does not say (index and text rows)
};

// The length of a row of the fixed-and-variable format at `offset`, read only below `end`.
RowLength FixedVariableRowLength(PageBytes page, std::size_t offset, std::size_t end) {
    const std::uint8_t status = page[offset];
    if (offset + 4 > end) return {false};
    const std::size_t fixedEnd = LoadLE16(page.data() + offset + 2);
    if (fixedEnd < 4 || offset + fixedEnd > end) return {false};
    if ((status & (kNullBitmapBit | kVariableColumnsBit)) == 0) return {true, fixedEnd};
    if (offset + fixedEnd + 2 > end) return {false};
    const std::size_t columns = LoadLE16(page.data() + offset + fixedEnd);
    std::size_t length = fixedEnd + 2;
    if ((status & kNullBitmapBit) != 0) length += (columns + 7) / 8;
    if ((status & kVariableColumnsBit) != 0) {
        if (offset + length + 2 > end) return {false};
        const std::size_t variable = LoadLE16(page.data() + offset + length);
        length += 2;
        if (variable > 0) {
            if (offset + length + kSlotBytes * variable > end) return {false};
            // The end of the last variable column, without its flag for data kept elsewhere.
            const std::size_t last = LoadLE16(page.data() + offset + length + kSlotBytes * (variable - 1)) & 0x7FFF;
            if (last < length + kSlotBytes * variable) return {false};
            length = last;
        }
    }
    if ((status & kVersionTagBit) != 0) length += kVersionTagBytes;
    return {true, length};
}

RowLength RowLengthAt(PageBytes page, std::size_t offset, std::size_t end) {
    const int type = RecordType(page[offset]);
    if (type == kForwardingStub) return {true, kForwardingStubBytes};
    if (type == 0 || type == 1 || type == 6 || type == 7) return FixedVariableRowLength(page, offset, end);
    return {};
}

bool HeaderHoldsTogether(const PageHeader& header) {
    const std::size_t slotBytes = kSlotBytes * header.slotCount();
    const std::size_t freeData = header.freeDataOffset();
    const std::size_t freeCount = header.freeCount();
    if (slotBytes > kBodyBytes || freeData < kPageHeaderSize || freeData + slotBytes > kPageSize) return false;
    // The space between the last row and the slot array is free, and no more than the body is.
    return freeCount + slotBytes <= kBodyBytes && freeCount + freeData + slotBytes >= kPageSize;
}

// Rows in offset order: each where the page type allows, none running into the next.
bool RowsHoldTogether(PageBytes page, std::vector<std::size_t>& offsets, std::size_t freeData) {
    std::sort(offsets.begin(), offsets.end());
    if (std::adjacent_find(offsets.begin(), offsets.end()) != offsets.end()) return false;
    const std::uint8_t allowed = AllowedRecordTypes(page[1]);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::size_t offset = offsets[i];
        if (offset < kPageHeaderSize || offset >= freeData) return false;
        const std::uint8_t status = page[offset];
        if ((status & kUnusedStatusBits) != 0 || ((allowed >> RecordType(status)) & 1) == 0) return false;
        const std::size_t next = i + 1 < offsets.size() ? offsets[i + 1] : freeData;
        const RowLength length = RowLengthAt(page, offset, freeData);
        if (!length.valid || offset + length.bytes > next) return false;
    }
    return true;
}

} // namespace

StructureVerdict CheckPageStructure(PageBytes stored) {
    std::array<std::uint8_t, kPageSize> copy;
    std::copy(stored.begin(), stored.end(), copy.begin());
    RestoreTornBits(copy);
    const PageBytes page(copy);
    const PageHeader header = PageHeader::At(page.data());
    if (!HeaderHoldsTogether(header)) return StructureVerdict::kDisagrees;
    const std::size_t slots = header.slotCount();
    if (slots == 0) return StructureVerdict::kNothingToCheck;
    std::vector<std::size_t> offsets;
    offsets.reserve(slots);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const std::size_t offset = LoadLE16(page.data() + kPageSize - kSlotBytes * (slot + 1));
        if (offset != 0) offsets.push_back(offset);
    }
    if (offsets.size() < slots) {
        if (!AllowsDeletedSlots(header.pageType())) return StructureVerdict::kDisagrees;
        // Every row deleted: the body is free but for the slot array.
        if (offsets.empty() && header.freeCount() + kSlotBytes * slots != kBodyBytes) return StructureVerdict::kDisagrees;
    }
    return RowsHoldTogether(page, offsets, header.freeDataOffset()) ? StructureVerdict::kAgrees
                                                                    : StructureVerdict::kDisagrees;
}

bool HoldsAnotherPageHeader(PageBytes page) {
    const std::uint16_t fileNumber = PageHeader::At(page.data()).fileNumber();
    for (std::size_t sector = 1; sector < static_cast<std::size_t>(kSectorsPerPage); ++sector) {
        const PageHeader header = PageHeader::At(page.data() + sector * kSectorSize);
        if (IsDataPage(header, fileNumber) || IsFileHeaderPage(header, fileNumber)) return true;
    }
    return false;
}

} // namespace vorthal
