// Page verification: whether a page's torn bits or page checksum match its contents, and the
// torn-page marks undone. Every reading of a page's contents after the scan starts here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "page/page_bytes.h"

namespace vorthal {

// Page verification in force: the low four bits of byte 5 (high byte of the flag word).
inline constexpr std::size_t kVerificationFlagOffset = 5;
inline constexpr std::uint8_t kTornPageVerification = 1;
inline constexpr std::uint8_t kChecksumVerification = 2;
// Torn bits or page checksum, unsigned 32-bit.
inline constexpr std::size_t kTornBitsOffset = 60;

// The page checksum as the database server computes it: the XOR of every 32-bit word but the
// stored one at offset 60, each rotated left by 15 less its sector number.
std::uint32_t PageChecksum(PageBytes page);

// The XOR of the 32-bit little-endian words of one 512-byte sector: all a sector adds to a page
// checksum before its turn by its place in the page, so that searches trying many places can
// sum each sector once.
std::uint32_t SectorWordsXor(const std::uint8_t* sector);

// True for an all-zero page, and for a page whose torn bits or checksum (whichever its flag
// selects) match its contents. A page without page verification is never reported intact.
bool VerifyPage(PageBytes page);

// True for a page that carries torn bits or a checksum that do not match its contents: its
// sectors were not written together, as where a run of one file's pages meets another's.
bool FailsPageVerification(PageBytes page);

// Puts back the low two bits of the last byte of sectors 1 to 15 that torn-page detection
// saved in the torn-bit field. Pages not marked for torn-page detection stay unchanged.
void RestoreTornBits(MutablePageBytes page);

} // namespace vorthal
