// A database page held in memory, and reads of it with every offset checked against the page:
// a range of its bytes and the row offsets of its slot array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/page_geometry.h"

namespace vorthal {

using PageBytes = std::span<const std::uint8_t, kPageSize>;
using MutablePageBytes = std::span<std::uint8_t, kPageSize>;
using PageBuffer = std::array<std::uint8_t, kPageSize>;

// Copies page bytes offset .. offset + destination.size() - 1 into destination. A range
// reaching past the page copies nothing and yields false.
bool ReadPageBytes(PageBytes page, std::size_t offset, std::span<std::uint8_t> destination);

// The row offset stored in slot `slot` (0 at offset 8190, 1 at 8188, ...), as a signed 16-bit
// number; nothing for a slot outside the page.
std::optional<std::int16_t> SlotOffset(PageBytes page, int slot);

} // namespace vorthal
