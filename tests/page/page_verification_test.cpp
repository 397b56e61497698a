/*
 * Checks how a page is judged whole and how torn-page marks are undone. VerifyPage reads the flag
 * byte at offset 5 and then checks either the checksum stored at offset 60 or the pattern in the
 * low two bits of the last byte of sectors 1 to 15. PageChecksum and RestoreTornBits are tested
 * alone on literal pages, mostly zero with a few bytes set. Generated fixture pages, protected by
 * fixtures::ProtectPage, show that each method catches damage and that restoring undoes the
 * marking. ReadPageBytes is tested last for the bounds it keeps.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "page/page_bytes.h"
#include "page/page_verification.h"
#include "tests/fixtures/database_builder.h"

namespace vorthal {
namespace {

using fixtures::Page;
using fixtures::Protection;

// With 512-byte sectors, sector 7 ends at 7 * 512 + 511 = 4095, the byte that
// TornSectorSevenDiffers changes.
constexpr std::size_t LastByteOfSector(std::size_t sector) {
    return sector * kSectorSize + kSectorSize - 1;
}

// name is the test's name, edit is applied to an all-zero page, and intact is the result
// VerifyPage must give.
struct PageCase {
    std::string name;
    std::function<void(Page&)> edit;
    bool intact;
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

// A page with the torn-page flag, pattern 1 and every sector of 1 to 15 ending in 01.
void TornLiteral(Page& p) {
    p[5] = 0x01;
    p[60] = 0x01;
    // Sector 0 is left alone: TornSectorZeroNotTested shows that its last byte is never compared.
    for (std::size_t sector = 1; sector < 16; ++sector)
        p[LastByteOfSector(sector)] = 0x01;
}

// A page with the checksum flag whose only other non-zero word is the flag word at offset 4.
void ChecksumFlagOnly(Page& p, std::uint32_t stored) {
    p[5] = 0x02;
    // The stored checksum uses the same four bytes at offset 60 that hold the torn-bit pattern on
    // torn pages.
    StoreLE32(p.data() + 60, stored);
}

class VerifyPageCases : public ::testing::TestWithParam<PageCase> {};

TEST_P(VerifyPageCases, JudgesTheWholePage) {
    // Value-initialised, so every case starts from an all-zero page.
    Page page{};
    GetParam().edit(page);
    EXPECT_EQ(VerifyPage(page), GetParam().intact);
}

// All-zero passes although it has no flag. A non-zero page without a flag fails, flag 3 fails,
// flag 2 compares the checksum and flag 1 compares the sector ends with the pattern.
INSTANTIATE_TEST_SUITE_P(
    Literal, VerifyPageCases,
    ::testing::Values(PageCase{"AllZero", [](Page&) {}, true},
                      PageCase{"NoVerificationFlag", [](Page& p) { p[100] = 0x55; }, false},
                      PageCase{"NoVerificationFlagLooksTorn",
                               [](Page& p) {
                                   TornLiteral(p);
                                   // With the flag cleared, the torn marks are just non-zero bytes
                                   // on an unflagged page.
                                   p[5] = 0x00;
                               },
                               false},
                      PageCase{"UnknownVerificationFlag",
                               [](Page& p) {
                                   TornLiteral(p);
                                   // Both low flag bits set is rejected here, although
                                   // RestoreTornBits acts on 0x03 as on 0x01
                                   // (FlagBit0WithOtherBits).
                                   p[5] = 0x03;
                               },
                               false},
                      PageCase{"ChecksumFlagWord", [](Page& p) { ChecksumFlagOnly(p, 0x01000000); }, true},
                      PageCase{"ChecksumStoredZero", [](Page& p) { ChecksumFlagOnly(p, 0); }, false},
                      PageCase{"ChecksumFlagInHighNibbleIgnored",
                               [](Page& p) {
                                   // Byte 5 = 0x12 makes the flag word 0x1200, and 0x1200 rotated
                                   // left by 15 is 0x09000000. The page passes because the low
                                   // nibble 2 still selects the checksum, while the whole word
                                   // still enters the sum.
                                   ChecksumFlagOnly(p, 0x09000000);
                                   p[5] = 0x12;
                               },
                               true},
                      PageCase{"TornAllSectorsAgree", TornLiteral, true},
                      PageCase{"TornSectorZeroNotTested",
                               [](Page& p) {
                                   TornLiteral(p);
                                   // Byte 511 ends sector 0, which is not compared, so the page
                                   // stays intact.
                                   p[511] = 0x02;
                               },
                               true},
                      PageCase{"TornUpperBitsNotTested",
                               [](Page& p) {
                                   TornLiteral(p);
                                   // 0xFD still ends in the bits 01 of pattern 1; only the two low
                                   // bits are compared.
                                   p[LastByteOfSector(9)] = 0xFD;
                               },
                               true},
                      PageCase{"TornSectorSevenDiffers",
                               [](Page& p) {
                                   TornLiteral(p);
                                   // 0x02 ends in 10, not the pattern's 01, on sector 7's last
                                   // byte.
                                   p[4095] = 0x02;
                               },
                               false},
                      PageCase{"TornLastSectorDiffers",
                               [](Page& p) {
                                   TornLiteral(p);
                                   // Byte 8191 ends sector 15, the last sector compared.
                                   p[8191] = 0x00;
                               },
                               false}),
    [](const ::testing::TestParamInfo<PageCase>& param) { return param.param.name; });

// One word placed in a given sector of a checksum page; the stored value is the expected
// checksum: the flag word's 0x01000000 XOR the word rotated left by 15 less its sector.
struct ChecksumCase {
    std::string name;
    // Byte offset of the word; its sector is offset / 512, which sets the rotation.
    std::size_t offset;
    std::uint32_t word;
    // Both the value stored at offset 60 and the result PageChecksum must give.
    std::uint32_t checksum;
};

void PrintTo(const ChecksumCase& c, std::ostream* os) {
    *os << c.name;
}

class PageChecksumCases : public ::testing::TestWithParam<ChecksumCase> {};

// The expected values come out without the stored field: Sector0 gives 0x00010001 rotl 15 =
// 0x80008000, XOR 0x01000000 = 0x81008000. So PageChecksum leaves offset 60 out, and storing it
// first does not change the sum.
TEST_P(PageChecksumCases, RotatesEachWordBySector) {
    Page page{};
    ChecksumFlagOnly(page, GetParam().checksum);
    StoreLE32(page.data() + GetParam().offset, GetParam().word);
    EXPECT_EQ(PageChecksum(page), GetParam().checksum);
    EXPECT_TRUE(VerifyPage(page));
}

// Sector1: 1 rotl 14 = 0x4000. Sector 8 rotates by 7, so the top bit wraps to 0x40. Sector 15
// rotates by 0, so 0x12345678 XOR 0x01000000 = 0x13345678.
INSTANTIATE_TEST_SUITE_P(Literal, PageChecksumCases,
                         ::testing::Values(ChecksumCase{"Sector0", 0, 0x00010001, 0x81008000},
                                           ChecksumCase{"Sector1", 512, 0x00000001, 0x01004000},
                                           ChecksumCase{"Sector8WrapsTopBit", 4096, 0x80000000, 0x01000040},
                                           ChecksumCase{"Sector15NotRotated", 8188, 0x12345678, 0x13345678}),
                         [](const ::testing::TestParamInfo<ChecksumCase>& param) {
                             return param.param.name;
                         });

// Neighbour page numbers give the header more non-zero fields than a bare fixture page has.
Page GeneratedDataPage() {
    fixtures::DataPageFields fields;
    fields.pageNumber = 77;
    fields.previousPage = 76;
    fields.nextPage = 78;
    return fixtures::MakeDataPage(fields);
}

TEST(VerifyPage, ChecksumCatchesOneFlippedBitInAnySector) {
    Page page = GeneratedDataPage();
    fixtures::ProtectPage(page, Protection::kChecksum);
    ASSERT_TRUE(VerifyPage(page));
    for (std::size_t sector = 0; sector < 16; ++sector) {
        Page damaged = page;
        // Bit 3 of byte 200 in each sector lies in the row area, away from the header and the
        // stored checksum.
        damaged[sector * kSectorSize + 200] ^= 0x08;
        EXPECT_FALSE(VerifyPage(damaged)) << "sector " << sector;
    }
    Page storedChanged = page;
    // Byte 61 belongs to the stored checksum, so changing the stored value alone also fails.
    storedChanged[61] ^= 0x01;
    EXPECT_FALSE(VerifyPage(storedChanged));
}

// A write torn between sectors leaves sectors of two versions of the page, each stamped with
// its own pattern.
TEST(VerifyPage, TornPageCatchesSectorsOfTwoWrites) {
    Page older = GeneratedDataPage();
    fixtures::ProtectPage(older, Protection::kTornBits, 1);
    Page newer = GeneratedDataPage();
    // Byte 3000 lies in sector 5, so the two versions differ in content as well as in pattern.
    newer[3000] ^= 0xFF;
    fixtures::ProtectPage(newer, Protection::kTornBits, 2);
    ASSERT_TRUE(VerifyPage(older));
    ASSERT_TRUE(VerifyPage(newer));
    // Copying 0 sectors would leave the older page and 16 the newer one, both intact, so only 1 to
    // 15 give a torn mix.
    for (std::size_t written = 1; written < 16; ++written) {
        Page torn = older;
        std::copy(newer.begin(), newer.begin() + static_cast<std::ptrdiff_t>(written * kSectorSize),
                  torn.begin());
        EXPECT_FALSE(VerifyPage(torn)) << written << " sectors written";
    }
}

TEST(VerifyPage, UnprotectedNonZeroPageFails) {
    Page page = GeneratedDataPage();
    // kNone leaves the flag clear, and a non-zero unflagged page never passes.
    fixtures::ProtectPage(page, Protection::kNone);
    EXPECT_FALSE(VerifyPage(page));
}

struct RestoreCase {
    std::string name;
    std::uint8_t flagByte;
    // Stored little-endian at offset 60; its low two bits are the pattern.
    std::uint32_t tornBits;
    std::uint8_t sector1LowBits; // expected low bits of byte 1,023 afterwards
    std::uint8_t otherLowBits;   // expected low bits of bytes 1,535 .. 8,191
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.name;
}

class RestoreTornBitsCases : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreTornBitsCases, PutsBackTheSavedBitsOnly) {
    Page page{};
    page[5] = GetParam().flagByte;
    StoreLE32(page.data() + 60, GetParam().tornBits);
    for (std::size_t sector = 0; sector < 16; ++sector)
        page[LastByteOfSector(sector)] = 0xAB; // low bits 11
    // Pattern1 has 0x5, whose low bits 01 are a pattern. The cases expect sector 1 to get 0x5 >> 2
    // = 01 back and later sectors 00. Patterns 0 and 3, and checksum pages, leave every sector at
    // 11.
    RestoreTornBits(page);
    EXPECT_EQ(page[511], 0xAB) << "sector 0 is never changed";
    EXPECT_EQ(page[1023], 0xA8 | GetParam().sector1LowBits);
    for (std::size_t sector = 2; sector < 16; ++sector)
        EXPECT_EQ(page[LastByteOfSector(sector)], 0xA8 | GetParam().otherLowBits) << "sector " << sector;
    // The torn-bit field itself is left as it was.
    EXPECT_EQ(LoadLE32(page.data() + 60), GetParam().tornBits);
}

INSTANTIATE_TEST_SUITE_P(Literal, RestoreTornBitsCases,
                         ::testing::Values(RestoreCase{"Pattern1", 0x01, 0x00000005, 1, 0},
                                           RestoreCase{"Pattern2", 0x01, 0x0000000A, 2, 0},
                                           RestoreCase{"Pattern0Unchanged", 0x01, 0x00000004, 3, 3},
                                           RestoreCase{"Pattern3Unchanged", 0x01, 0x00000007, 3, 3},
                                           RestoreCase{"ChecksumPageUnchanged", 0x02, 0x00000005, 3, 3},
                                           RestoreCase{"FlagBit0WithOtherBits", 0x03, 0x00000005, 1, 0}),
                         [](const ::testing::TestParamInfo<RestoreCase>& param) { return param.param.name; });

// Marking and restoring are inverse on every kind of generated page, for both patterns: the
// restored page equals the original except for the flag byte and the torn-bit field.
TEST(RestoreTornBits, UndoesTornPageMarking) {
    const std::vector<std::pair<std::string, Page>> pages = {
        {"file header", fixtures::MakeFileHeaderPage(1280)},
        {"pfs", fixtures::MakePfsPage(1, std::vector<std::uint8_t>(300, 0x44))},
        {"iam", fixtures::MakeIamPage(20, 5, fixtures::ClaimsForRun(21, 30))},
        {"data", GeneratedDataPage()},
        {"file name", fixtures::MakeFileNamePage(u"C:\\Data\\x.mdf", u"x")},
    };
    for (const auto& [kind, original] : pages) {
        for (std::uint8_t pattern : {std::uint8_t{1}, std::uint8_t{2}}) {
            SCOPED_TRACE(kind + " pattern " + std::to_string(pattern));
            Page page = original;
            // Marking sets the flag byte and the field at 60; restore puts back every other byte,
            // which the loop compares.
            fixtures::ProtectPage(page, Protection::kTornBits, pattern);
            EXPECT_TRUE(VerifyPage(page));
            RestoreTornBits(page);
            for (std::size_t i = 0; i < kPageSize; ++i) {
                // Byte 5 and bytes 60 to 63 keep the marking after a restore, so they are not
                // compared.
                if (i == 5 || (i >= 60 && i < 64))
                    continue;
                ASSERT_EQ(page[i], original[i]) << "byte " << i;
            }
        }
    }
}

// 8188 + 4 = 8192 fits exactly; 8189 + 4 runs one byte past. SIZE_MAX - 1 would overflow offset
// plus size and must still be refused. A zero-length read at offset kPageSize is accepted.
TEST(ReadPageBytes, CopiesWithinThePageOnly) {
    Page page{};
    for (std::size_t i = 0; i < kPageSize; ++i)
        page[i] = static_cast<std::uint8_t>(i * 7);
    std::array<std::uint8_t, 4> out{};
    ASSERT_TRUE(ReadPageBytes(page, 8188, out));
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{page[8188], page[8189], page[8190], page[8191]}));
    out.fill(0xEE);
    EXPECT_FALSE(ReadPageBytes(page, 8189, out));
    EXPECT_FALSE(ReadPageBytes(page, SIZE_MAX - 1, out));
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0xEE, 0xEE, 0xEE, 0xEE}))
        << "nothing copied on a refused range";
    EXPECT_TRUE(ReadPageBytes(page, kPageSize, std::span<std::uint8_t>{}));
}

} // namespace
} // namespace vorthal
