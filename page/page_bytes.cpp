/*
 * Bounds-checked reads from a page in memory: a copy of a byte range and a lookup in the slot
 * array.
 */
#include "page/page_bytes.h"

#include <algorithm>

#include "base/bytes.h"

namespace vorthal {

bool ReadPageBytes(PageBytes page, std::size_t offset, std::span<std::uint8_t> destination) {
    // The size is checked against the room left, so offset plus size cannot overflow; offset 8190
    // with four bytes fails.
    if (offset > kPageSize || destination.size() > kPageSize - offset)
        return false;
    std::copy_n(page.begin() + static_cast<std::ptrdiff_t>(offset), destination.size(), destination.begin());
    return true;
}

std::optional<std::int16_t> SlotOffset(PageBytes page, int slot) {
    // Slots below half the page size keep the read inside the page.
    if (slot < 0 || static_cast<std::size_t>(slot) >= kPageSize / 2)
        return std::nullopt;
    return LoadLE16Signed(page.data() + kPageSize - 2 * static_cast<std::size_t>(slot) - 2);
}

} // namespace vorthal
