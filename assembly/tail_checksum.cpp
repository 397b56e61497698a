/*
 * Supplies the parts a tail search needs to test a page checksum without building each candidate
 * page. WindowShares computes each readable sector's share once. TailTarget gives what the tail
 * must add, and comparing TailSum against it rules places out cheaply.
 */
#include "assembly/tail_checksum.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"

namespace vorthal {

void WindowShares(const SectorWindow& window, std::vector<std::uint32_t>& shares) {
    // Resets the buffer to the window's size, so sectors that were not read contribute 0.
    shares.assign(static_cast<std::size_t>(window.End() - window.First()), 0);
    for (SectorNumber sector = window.First(); sector < window.End(); ++sector)
        if (window.Readable(sector))
            shares[static_cast<std::size_t>(sector - window.First())] =
                SectorWordsXor(window.At(sector, 1).data());
}

std::uint32_t TailTarget(PageBytes head, std::int32_t tail) {
    std::array<std::uint8_t, kPageSize> zeroTail;
    const auto headBytes =
        static_cast<std::ptrdiff_t>(kPageSize - static_cast<std::size_t>(tail) * kSectorSize);
    std::copy(head.begin(), head.begin() + headBytes, zeroTail.begin());
    std::fill(zeroTail.begin() + headBytes, zeroTail.end(), std::uint8_t{0});
    // Because the sum is built by XOR, XORing the stored value with the checksum of the head over
    // a zeroed tail leaves exactly what the tail must add.
    return LoadLE32(head.data() + kTornBitsOffset) ^ PageChecksum(zeroTail);
}

} // namespace vorthal
