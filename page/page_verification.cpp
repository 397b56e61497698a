#include "page/page_verification.h"

#include <algorithm>
#include <bit>

#include "base/bytes.h"

namespace vorthal {
namespace {

constexpr std::size_t kWordsPerSector = kSectorSize / 4;
constexpr std::size_t kStoredChecksumWord = kTornBitsOffset / 4;
constexpr std::size_t kSectorsPerPageCount = kPageSize / kSectorSize;

std::uint8_t PageVerificationOf(PageBytes page) {
    return page[kVerificationFlagOffset] & 0x0F;
}

std::size_t LastByteOfSector(std::size_t sector) {
    return sector * kSectorSize + kSectorSize - 1;
}

bool IsAllZero(PageBytes page) {
    return std::all_of(page.begin(), page.end(), [](std::uint8_t b) { return b == 0; });
}

// Torn-page detection stamps the low two bits of the torn-bit field into the last byte of
// every sector but the first; a sector written at another time carries other bits.
bool TornBitsMatch(PageBytes page) {
    const unsigned pattern = page[kTornBitsOffset] & 3u;
    for (std::size_t sector = 1; sector < kSectorsPerPageCount; ++sector)
        if ((page[LastByteOfSector(sector)] & 3u) != pattern)
            return false;
    return true;
}

// Sector s's words turn by 15 - s.
int SectorRotation(std::size_t sector) {
    return static_cast<int>(15 - sector);
}

} // namespace

std::uint32_t SectorWordsXor(const std::uint8_t* sector) {
    // Four independent chains of 64-bit words: one chain would wait on each XOR. The low half
    // of their XOR, XORed with the high half, is the XOR of the 32-bit words.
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

// Every word of a sector turns by the same amount and turning distributes over xor, so each
// sector's words are xored first and turned once: the analysis sums every page it reads.
std::uint32_t PageChecksum(PageBytes page) {
    std::uint32_t sum = 0;
    for (std::size_t sector = 0; sector < kSectorsPerPageCount; ++sector)
        sum ^= std::rotl(SectorWordsXor(page.data() + sector * kSectorSize), SectorRotation(sector));
    // The stored checksum is no part of the sum: xored in with its sector, xored out again.
    const std::uint32_t stored = LoadLE32(page.data() + 4 * kStoredChecksumWord);
    return sum ^ std::rotl(stored, SectorRotation(kStoredChecksumWord / kWordsPerSector));
}

bool VerifyPage(PageBytes page) {
    if (IsAllZero(page))
        return true;
    switch (PageVerificationOf(page)) {
    case kTornPageVerification:
        return TornBitsMatch(page);
    case kChecksumVerification:
        return PageChecksum(page) == LoadLE32(page.data() + kTornBitsOffset);
    default:
        return false;
    }
}

bool FailsPageVerification(PageBytes page) {
    const std::uint8_t verification = PageVerificationOf(page);
    const bool verified = verification == kTornPageVerification || verification == kChecksumVerification;
    return verified && !VerifyPage(page);
}

void RestoreTornBits(MutablePageBytes page) {
    const std::uint32_t tornBits = LoadLE32(page.data() + kTornBitsOffset);
    const unsigned pattern = tornBits & 3u;
    if ((page[kVerificationFlagOffset] & 1u) == 0 || (pattern != 1 && pattern != 2))
        return;
    for (std::size_t sector = 1; sector < kSectorsPerPageCount; ++sector) {
        std::uint8_t& last = page[LastByteOfSector(sector)];
        const auto saved = static_cast<std::uint8_t>((tornBits >> (2 * sector)) & 3u);
        last = static_cast<std::uint8_t>((last & 0xFCu) | saved);
    }
}

} // namespace vorthal
