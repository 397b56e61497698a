// The generated database files read back through the page routines: the fixture must lay out
// pages exactly as the analysis expects to find them in real files.
#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "page/database_file_fields.h"
#include "page/page_bytes.h"
#include "page/page_header.h"
#include "page/page_verification.h"
#include "page/page_recognition.h"
#include "tests/fixtures/database_builder.h"

namespace vorthal {
namespace {

using fixtures::DatabaseSpec;
using fixtures::ObjectSpec;
using fixtures::Page;
using fixtures::Protection;

// Object ids written into the spec and checked again in the page headers and IAM pages below.
constexpr std::int32_t kSmallObject = 245575913;
constexpr std::int32_t kIndexObject = 277576027;

// Two objects: one of five single pages, one index of three whole extents and three single
// pages; the logical name ends in ".mdf" like the path.
DatabaseSpec SampleSpec(Protection protection) {
    DatabaseSpec spec;
    spec.pages = 96;
    spec.protection = protection;
    spec.path = u"D:\\Проекты\\sample.mdf";
    spec.logicalName = u"sample.mdf";
    // The index object's 27 pages from 40 make three whole extents (40..63) and three single pages
    // (64, 65, 66), so both IAM forms are exercised.
    spec.objects = {
        ObjectSpec{.objectId = kSmallObject, .iamPage = 10, .firstPage = 11, .pageCount = 5},
        ObjectSpec{.objectId = kIndexObject, .iamPage = 20, .firstPage = 40, .pageCount = 27, .pageType = 2},
    };
    return spec;
}

// Works on a copy so the file's bytes stay as written; RestoreTornBits runs before any field is
// read, so the same reads serve both protections.
Page Restored(std::span<const std::uint8_t, kPageSize> bytes) {
    Page page;
    std::copy(bytes.begin(), bytes.end(), page.begin());
    RestoreTornBits(page);
    return page;
}

// Unwritten pages stay all zero; the checks below use this to tell written pages from free ones.
bool IsZero(std::span<const std::uint8_t, kPageSize> page) {
    return std::all_of(page.begin(), page.end(), [](std::uint8_t b) { return b == 0; });
}

// A row's payload found the way the analysis finds it: slot offset, then the length at +2.
std::vector<std::uint8_t> RowPayload(const Page& page, int slot) {
    // SlotOffset is dereferenced unchecked, so the slot must exist. The length at +2 counts the
    // 4-byte row header, so the payload is offset+4 up to offset+length; the PFS row's 8088-byte
    // payload means a stored length of 8092.
    const auto offset = static_cast<std::size_t>(*SlotOffset(page, slot));
    const auto length = static_cast<std::size_t>(LoadLE16Signed(page.data() + offset + 2));
    return std::vector<std::uint8_t>(page.begin() + static_cast<std::ptrdiff_t>(offset + 4),
                                     page.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// Every page an IAM page claims: its single-page slots and the extents of its bitmap.
std::set<std::int32_t> IamClaimedPages(const Page& page) {
    std::set<std::int32_t> claimed;
    // Row 0 holds the first page of the bitmap's range at +40, then eight 6-byte single-page slots
    // from +46; only positive slot values count as claimed.
    const auto row0 = static_cast<std::size_t>(*SlotOffset(page, 0));
    const std::int32_t first = LoadLE32Signed(page.data() + row0 + 40);
    for (std::size_t s = 0; s < 8; ++s) {
        const std::int32_t single = LoadLE32Signed(page.data() + row0 + 46 + 6 * s);
        if (single > 0)
            claimed.insert(single);
    }
    // Bit b of bitmap byte j claims the eight pages from first + 64*j + 8*b: byte 0xE0 sets bits
    // 5, 6 and 7, giving first+40, first+48 and first+56.
    const std::vector<std::uint8_t> bitmap = RowPayload(page, 1);
    for (std::size_t j = 0; j < bitmap.size(); ++j)
        for (int b = 0; b < 8; ++b)
            if (bitmap[j] & (1u << b))
                for (std::int32_t t = 0; t < 8; ++t)
                    claimed.insert(first + static_cast<std::int32_t>(64 * j) + 8 * b + t);
    return claimed;
}

// Half-open: Range(11, 5) is pages 11 to 15.
std::set<std::int32_t> Range(std::int32_t first, std::int32_t count) {
    std::set<std::int32_t> pages;
    for (std::int32_t p = first; p < first + count; ++p)
        pages.insert(p);
    return pages;
}

// Each test runs once per page protection, named by the generator below.
class ProtectedFile : public ::testing::TestWithParam<Protection> {};

TEST_P(ProtectedFile, EveryPageVerifiesAndReadsBack) {
    const std::vector<std::uint8_t> file = fixtures::BuildDatabaseFile(SampleSpec(GetParam()));
    ASSERT_EQ(file.size(), 96 * kPageSize);
    for (std::size_t p = 0; p < 96; ++p) {
        const auto page = fixtures::PageOfFile(file, p);
        EXPECT_TRUE(VerifyPage(page)) << "page " << p;
        // Page 0 is skipped because it is the file header page, checked separately; zero pages
        // carry no header to recognise.
        if (p >= 1 && !IsZero(page)) {
            EXPECT_TRUE(IsDataPage(PageHeader::At(page.data()), 1)) << "page " << p;
        }
    }
    EXPECT_TRUE(IsFileHeaderPage(PageHeader::At(file.data()), 1));
    EXPECT_TRUE(IsFirstPfsPage(PageHeader::At(file.data() + kPageSize), 1));
    // The header's size in pages must match the 96-page layout when read from the restored page.
    EXPECT_EQ(ReadDatabaseFileSize(Restored(fixtures::PageOfFile(file, 0))), 96);
    // Page 32 holds the path, including its non-ASCII characters, which must read back unchanged.
    EXPECT_EQ(ReadDatabaseFileName(Restored(fixtures::PageOfFile(file, 32))), "D:\\Проекты\\sample.mdf");
}

INSTANTIATE_TEST_SUITE_P(Protections, ProtectedFile,
                         ::testing::Values(Protection::kTornBits, Protection::kChecksum),
                         [](const ::testing::TestParamInfo<Protection>& param) {
                             return param.param == Protection::kTornBits ? std::string("TornBits")
                                                                         : std::string("Checksum");
                         });

TEST(GeneratedFile, UnprotectedPagesFailVerificationZeroPagesPass) {
    const std::vector<Page> pages = fixtures::BuildDatabasePages(SampleSpec(Protection::kNone));
    // Without protection only the all-zero pages verify. Written pages are 0, 1, 32, the IAM pages
    // 10 and 20, and 5 + 27 object pages: 37, leaving 59 passing.
    int passing = 0;
    for (const Page& page : pages)
        passing += VerifyPage(page) ? 1 : 0;
    // Written: pages 0, 1, 32, two IAM pages and 32 object pages.
    EXPECT_EQ(passing, 96 - 37);
}

TEST(GeneratedFile, PfsMarksExactlyThePagesWritten) {
    const std::vector<Page> pages = fixtures::BuildDatabasePages(SampleSpec(Protection::kTornBits));
    const std::vector<std::uint8_t> pfs = RowPayload(Restored(pages[1]), 0);
    ASSERT_EQ(pfs.size(), 8088u);
    std::set<std::int32_t> allocated = {0, 1, 32, 10, 20};
    for (std::int32_t p : Range(11, 5))
        allocated.insert(p);
    for (std::int32_t p : Range(40, 27))
        allocated.insert(p);
    // All 8088 entries are checked, so entries past the file's 96 pages must be zero too.
    for (std::int32_t p = 0; p < 8088; ++p) {
        // IAM pages are marked 0x50, other written pages 0x40 and free pages 0x00.
        const std::uint8_t expected = p == 10 || p == 20 ? 0x50 : allocated.contains(p) ? 0x40 : 0x00;
        ASSERT_EQ(pfs[static_cast<std::size_t>(p)], expected) << "page " << p;
        // Only the file's own pages can be compared with their contents: each marked page must be
        // written and each unmarked one all zero.
        if (p < 96) {
            EXPECT_EQ(IsZero(pages[static_cast<std::size_t>(p)]), !allocated.contains(p)) << "page " << p;
        }
    }
}

TEST(GeneratedFile, IamPagesClaimTheirObjectsPages) {
    const std::vector<Page> pages = fixtures::BuildDatabasePages(SampleSpec(Protection::kChecksum));
    // Byte 1 is the page-type byte that pageType() reads: 10 here, 2 for index pages, 11 for PFS
    // pages.
    EXPECT_EQ(pages[10][1], 10);
    EXPECT_EQ(PageHeader::At(pages[10].data()).objectId(), kSmallObject);
    EXPECT_EQ(IamClaimedPages(pages[10]), Range(11, 5));
    EXPECT_EQ(PageHeader::At(pages[20].data()).objectId(), kIndexObject);
    EXPECT_EQ(IamClaimedPages(pages[20]), Range(40, 27));
    // 0xE0 sets bits 5, 6 and 7 of the first byte, the extents starting at 40, 48 and 56.
    EXPECT_EQ(RowPayload(pages[20], 1)[0], 0xE0) << "extents 40, 48 and 56";
}

TEST(GeneratedFile, ObjectPagesLinkTheirNeighbours) {
    DatabaseSpec spec = SampleSpec(Protection::kChecksum);
    // The small object is left unlinked so both link forms are checked: the index object is
    // chained and pages 11..15 are not.
    spec.objects[0].linked = false;
    const std::vector<Page> pages = fixtures::BuildDatabasePages(spec);
    // Header offsets: previous page at 8 with its flag at 12, next page at 16 with its flag at 20,
    // object id at 24, page number at 32. The chain's ends hold 0 and a cleared flag.
    for (std::int32_t p = 40; p <= 66; ++p) {
        const std::uint8_t* page = pages[static_cast<std::size_t>(p)].data();
        SCOPED_TRACE(p);
        EXPECT_EQ(page[1], 2);
        EXPECT_EQ(LoadLE32Signed(page + 24), kIndexObject);
        EXPECT_EQ(LoadLE32Signed(page + 32), p);
        EXPECT_EQ(LoadLE32Signed(page + 8), p == 40 ? 0 : p - 1);
        EXPECT_EQ(LoadLE16(page + 12), p == 40 ? 0 : 1);
        EXPECT_EQ(LoadLE32Signed(page + 16), p == 66 ? 0 : p + 1);
        EXPECT_EQ(LoadLE16(page + 20), p == 66 ? 0 : 1);
    }
    for (std::int32_t p = 11; p <= 15; ++p) {
        const std::uint8_t* page = pages[static_cast<std::size_t>(p)].data();
        // ORing both link fields is zero only when previous and next are both zero.
        EXPECT_EQ(LoadLE32(page + 8) | LoadLE32(page + 16), 0u) << "unlinked page " << p;
    }
}

TEST(GeneratedFile, HeaderSizeMayDifferFromTheFileLength) {
    DatabaseSpec spec = SampleSpec(Protection::kTornBits);
    // The header's size is written as given, independent of the 96 pages actually built.
    spec.sizeInHeader = 1280;
    EXPECT_EQ(ReadDatabaseFileSize(Restored(fixtures::BuildDatabasePages(spec)[0])), 1280);
}

TEST(GeneratedFile, PfsPageEvery8088Pages) {
    DatabaseSpec spec;
    // 8090 pages reach past page 8088, so a second PFS page is laid down there.
    spec.pages = 8090;
    spec.protection = Protection::kNone;
    const std::vector<Page> pages = fixtures::BuildDatabasePages(spec);
    const PageHeader second = PageHeader::At(pages[8088].data());
    EXPECT_EQ(second.pageType(), 11);
    EXPECT_EQ(second.pageNumber(), 8088);
    const std::vector<std::uint8_t> pfs = RowPayload(pages[8088], 0);
    EXPECT_EQ(pfs[0], 0x40) << "its first byte describes the PFS page itself";
    EXPECT_EQ(pfs[1], 0x00);
    // Even with no objects, page 32 (the file-name page) is marked allocated in the first PFS
    // page.
    EXPECT_EQ(RowPayload(pages[1], 0)[32], 0x40);
}

// Files of any size: objects fill every stretch between PFS pages and IAM intervals, each IAM
// page claims exactly its object's pages, each PFS page marks what it describes.
class FilledFile : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(FilledFile, EveryObjectIsClaimedAndMarked) {
    DatabaseSpec spec;
    spec.pages = GetParam();
    spec.protection = Protection::kNone;
    spec.objects = fixtures::ObjectsFillingFile(spec.pages, 1001);
    const fixtures::DatabaseFile file(spec);
    // Filling must put at least two objects in each whole PFS interval, so every stretch between
    // PFS pages is used.
    ASSERT_GE(spec.objects.size(), 2u * static_cast<std::size_t>(spec.pages / fixtures::kPfsInterval));
    for (const ObjectSpec& object : spec.objects) {
        SCOPED_TRACE(object.objectId);
        const Page iam = file.PageAt(object.iamPage);
        EXPECT_EQ(IamClaimedPages(iam), Range(object.firstPage, object.pageCount));
        const std::int32_t last = object.firstPage + object.pageCount - 1;
        EXPECT_EQ(PageHeader::At(file.PageAt(last).data()).objectId(), object.objectId);
        for (const std::int32_t page : {object.iamPage, object.firstPage, last}) {
            // The first PFS page covers pages from 0, later ones from their own number. With an
            // interval of 8088, page 20000 falls under PFS page 16176, at entry 3824.
            const std::int32_t pfsPage =
                page < fixtures::kPfsInterval ? 1 : page / fixtures::kPfsInterval * fixtures::kPfsInterval;
            const std::int32_t described = pfsPage == 1 ? 0 : pfsPage;
            const std::uint8_t expected = page == object.iamPage ? 0x50 : 0x40;
            EXPECT_EQ(RowPayload(file.PageAt(pfsPage), 0)[static_cast<std::size_t>(page - described)],
                      expected)
                << "page " << page;
        }
    }
}

// 8089 is just past one interval; 520000 spans many, so ObjectsFillingFile and the PFS layout are
// checked at scale.
INSTANTIATE_TEST_SUITE_P(Sizes, FilledFile, ::testing::Values(8089, 20000, 520000));

// The name labels the case both in failure output and in the generated test name.
struct BadSpec {
    std::string name;
    ObjectSpec object;
};

void PrintTo(const BadSpec& c, std::ostream* os) {
    *os << c.name;
}

class InconsistentSpec : public ::testing::TestWithParam<BadSpec> {};

TEST_P(InconsistentSpec, IsRefused) {
    DatabaseSpec spec = SampleSpec(Protection::kChecksum);
    // The added object clashes with the sample layout, and building must refuse it rather than
    // write overlapping pages.
    spec.objects.push_back(GetParam().object);
    EXPECT_THROW(fixtures::BuildDatabasePages(spec), std::invalid_argument);
}

// Past the end: pages 90..96 exceed the 96-page file. Page 1 is the PFS page, page 32 the
// file-name page, and 45 lies inside the index object's 40..66. Pages 73..81 contain no whole
// extent, so they would need nine single-page slots where an IAM page has eight.
INSTANTIATE_TEST_SUITE_P(
    Specs, InconsistentSpec,
    ::testing::Values(
        BadSpec{"PastTheEnd", ObjectSpec{.objectId = 7, .iamPage = 70, .firstPage = 90, .pageCount = 7}},
        BadSpec{"OnThePfsPage", ObjectSpec{.objectId = 7, .iamPage = 70, .firstPage = 1, .pageCount = 1}},
        BadSpec{"OnPage32", ObjectSpec{.objectId = 7, .iamPage = 32, .firstPage = 71, .pageCount = 1}},
        BadSpec{"InsideAnotherObject",
                ObjectSpec{.objectId = 7, .iamPage = 45, .firstPage = 71, .pageCount = 1}},
        BadSpec{"NineSinglePages",
                ObjectSpec{.objectId = 7, .iamPage = 70, .firstPage = 73, .pageCount = 9}}),
    [](const ::testing::TestParamInfo<BadSpec>& param) { return param.param.name; });

} // namespace
} // namespace vorthal
