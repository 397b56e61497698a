// The page checksum taken apart by sector, for searches that try a tail at many places. Each
// word of a page is rotated by its sector's distance from the page's end before it is XORed into
// the sum, so a sector adds the XOR of its own words (its share) rotated by that distance. The
// shares of the sectors read are computed once, the sum a place's tail would give follows from
// them in a few steps, and the head of a page tells what its tail must add.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "assembly/sector_window.h"
#include "page/page_bytes.h"
#include "page/page_verification.h"

namespace vorthal {

// The shares of the window's sectors (SectorWordsXor), per sector from its first; 0 for sectors
// not read.
void WindowShares(const SectorWindow& window, std::vector<std::uint32_t>& shares);

// What the `tail` sectors whose shares begin at `first` add to the checksum of a page they end.
inline std::uint32_t TailSum(const std::uint32_t* first, std::int32_t tail) {
    std::uint32_t sum = 0;
    for (std::int32_t k = 0; k < tail; ++k)
        sum = std::rotl(sum, 1) ^ first[k];
    return sum;
}

// What the last `tail` sectors of the page must add for the page, with `head` before them, to
// give the checksum its header holds.
std::uint32_t TailTarget(PageBytes head, std::int32_t tail);

} // namespace vorthal
