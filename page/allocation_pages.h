// The layout of the allocation pages, which say what every other page is: a PFS page holds one
// byte per page of its interval, an IAM page claims single pages and extents for one allocation
// unit. Offsets in an IAM page's row 0 count from the row's first byte (its four-byte header).
#pragma once

#include <cstdint>

namespace vorthal {

// Pages one PFS page describes; page 1 describes the first interval, page n × 8088 the n-th.
inline constexpr std::int64_t kPagesPerPfsInterval = 8088;
// Bits of a page's PFS byte.
inline constexpr std::uint8_t kPfsAllocatedBit = 0x40;
inline constexpr std::uint8_t kPfsIamPageBit = 0x10;

inline constexpr std::int64_t kPagesPerExtent = 8;

// Bytes in front of a row's payload: status bits and length.
inline constexpr std::int64_t kRowHeaderBytes = 4;
// Row 0 of an IAM page: the first page of the range it maps, then eight single-page slots, each
// a page pointer (page number, file number).
inline constexpr std::int64_t kIamRangeStartOffset = 40;
inline constexpr std::int64_t kIamSinglePageOffset = 46;
inline constexpr std::int64_t kIamSinglePageSlots = 8;
inline constexpr std::int64_t kPagePointerBytes = 6;
// Pages one IAM page maps: the extents of its bitmap (row 1).
inline constexpr std::int64_t kPagesPerIamInterval = 511232;

} // namespace vorthal
