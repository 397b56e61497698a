// A page's own structure: the header, the slot array and the rows it points at hold together on
// whole pages of every kind, and one broken field at a time makes them disagree.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "page/page_structure.h"
#include "tests/fixtures/database_builder.h"

namespace vorthal {
namespace {

using fixtures::Page;
using fixtures::Protection;

// A data page with arbitrary page number 40 and object id 1234; every case below edits its own
// fresh copy.
Page DataPage() {
    return fixtures::MakeDataPage({.pageNumber = 40, .objectId = 1234});
}

// An IAM page built from fixture claims; the broken cases need it because it has a slot 1 next to
// the row at offset 96.
Page IamPage() {
    return fixtures::MakeIamPage(12, 555, fixtures::ClaimsForRun(16, 8));
}

// Each kind is checked as stored unprotected, with torn bits using pattern 2 and with a checksum,
// so the structure check must see past either mark.
TEST(CheckPageStructure, WholePagesOfEveryKindAgree) {
    // One allocated PFS entry for each of 40 pages.
    const std::vector<std::uint8_t> allocation(40, fixtures::kPfsAllocated);
    const struct {
        const char* what;
        Page page;
    } cases[] = {
        {"data", DataPage()},
        {"index", fixtures::MakeDataPage({.pageNumber = 41, .pageType = 2})},
        {"IAM", IamPage()},
        {"PFS", fixtures::MakePfsPage(1, allocation)},
        {"file header", fixtures::MakeFileHeaderPage(64)},
        {"file name", fixtures::MakeFileNamePage(u"C:\\x.mdf", u"x")},
    };
    for (const auto& c : cases) {
        for (const Protection protection : {Protection::kNone, Protection::kTornBits, Protection::kChecksum}) {
            // A copy, so each protection starts from the unprotected page.
            Page page = c.page;
            fixtures::ProtectPage(page, protection, 2);
            EXPECT_EQ(CheckPageStructure(page), StructureVerdict::kAgrees) << c.what << " " << static_cast<int>(protection);
            // None of these pages carries a second page header inside it.
            EXPECT_FALSE(HoldsAnotherPageHeader(page)) << c.what;
        }
    }
}

// Each case breaks a single field of a page that otherwise agrees; the header fields at offsets
// 22, 28 and 30 are the ones the case names call slot count, free count and free data offset.
TEST(CheckPageStructure, OneBrokenFieldMakesThePageDisagree) {
    const auto slot = [](Page& page, int index, std::uint16_t offset) { fixtures::SetSlotOffset(page, index, offset); };
    const struct {
        const char* what;
        std::function<Page()> make;
    } cases[] = {
        {"slot beyond the rows", [&] { Page p = DataPage(); slot(p, 0, 8050); return p; }},
        {"slot inside the header", [&] { Page p = DataPage(); slot(p, 0, 40); return p; }},
        {"two slots, one row", [&] { Page p = IamPage(); slot(p, 1, 96); return p; }},
        {"deleted slot on an IAM page", [&] { Page p = IamPage(); slot(p, 1, 0); return p; }},
        {"status bit 7", [] { Page p = DataPage(); p[96] |= 0x80; return p; }},
        {"index record on a data page", [] { Page p = DataPage(); p[96] = 0x36; return p; }},
        {"row runs into the next", [] { Page p = IamPage(); StoreLE16(p.data() + 98, 200); return p; }},
        {"free count too small", [] { Page p = DataPage(); StoreLE16(p.data() + 28, 10); return p; }},
        {"free data past the slots", [] { Page p = DataPage(); StoreLE16(p.data() + 30, 8191); return p; }},
        {"slot count larger than the body", [] { Page p = DataPage(); StoreLE16(p.data() + 22, 5000); return p; }},
        {"every row deleted but space still used", [&] { Page p = DataPage(); slot(p, 0, 0); return p; }},
    };
    // make() builds a fresh page for every case, so no case sees another's edit.
    for (const auto& c : cases) EXPECT_EQ(CheckPageStructure(c.make()), StructureVerdict::kDisagrees) << c.what;
}

TEST(CheckPageStructure, EmptyAndRowlessPages) {
    // Every row deleted and the space given back: the slots stay, zero.
    Page deleted = DataPage();
    fixtures::SetSlotOffset(deleted, 0, 0);
    // The free data offset goes back to 96, the end of the header.
    StoreLE16(deleted.data() + 30, 96);
    // 8192 - 96 = 8096 bytes of body, less the 2 bytes of the one remaining zero slot entry, gives
    // 8094.
    StoreLE16(deleted.data() + 28, 8094);
    EXPECT_EQ(CheckPageStructure(deleted), StructureVerdict::kAgrees);
    Page noSlots = fixtures::MakePage({.slotCount = 0});
    // A page with no slots gets a third verdict, not agreement.
    EXPECT_EQ(CheckPageStructure(noSlots), StructureVerdict::kNothingToCheck);
}

TEST(HoldsAnotherPageHeader, ASectorThatStartsAPageOfTheSameFile) {
    Page page = DataPage();
    const Page other = fixtures::MakeDataPage({.pageNumber = 900});
    // Puts the other page's 96-byte header at the start of sector 7, byte 3584.
    std::copy(other.begin(), other.begin() + 96, page.begin() + 7 * 512);
    EXPECT_TRUE(HoldsAnotherPageHeader(page));
    page[7 * 512 + 36] = 2; // a page of file 2 is not one of this file's
    EXPECT_FALSE(HoldsAnotherPageHeader(page));
}

} // namespace
} // namespace vorthal
