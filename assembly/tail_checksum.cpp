#include "assembly/tail_checksum.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"

namespace vorthal {

std::uint32_t SectorShare(const std::uint8_t* sector) {
    // Four independent chains of 64-bit words, folded at the end (the low half XOR the high half
    // of a 64-bit XOR is the XOR of its two 32-bit words): every sector a pass reads goes through
    // here, and one chain of dependent XORs would wait on each load.
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t c = 0;
    std::uint64_t d = 0;
    for (std::size_t at = 0; at < kSectorSize; at += 32) {
        a ^= LoadLE64(sector + at);
        b ^= LoadLE64(sector + at + 8);
        c ^= LoadLE64(sector + at + 16);
        d ^= LoadLE64(sector + at + 24);
    }
    const std::uint64_t folded = a ^ b ^ c ^ d;
    return static_cast<std::uint32_t>(folded) ^ static_cast<std::uint32_t>(folded >> 32);
}

void WindowShares(const SectorWindow& window, std::vector<std::uint32_t>& shares) {
    shares.assign(static_cast<std::size_t>(window.End() - window.First()), 0);
    for (SectorNumber sector = window.First(); sector < window.End(); ++sector)
        if (window.Readable(sector))
            shares[static_cast<std::size_t>(sector - window.First())] =
                SectorShare(window.At(sector, 1).data());
}

std::uint32_t TailTarget(PageBytes head, std::int32_t tail) {
    std::array<std::uint8_t, kPageSize> zeroTail;
    const auto headBytes =
        static_cast<std::ptrdiff_t>(kPageSize - static_cast<std::size_t>(tail) * kSectorSize);
    std::copy(head.begin(), head.begin() + headBytes, zeroTail.begin());
    std::fill(zeroTail.begin() + headBytes, zeroTail.end(), std::uint8_t{0});
    return LoadLE32(head.data() + kTornBitsOffset) ^ PageChecksum(zeroTail);
}

} // namespace vorthal
