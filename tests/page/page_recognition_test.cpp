/*
 * Checks how pages are recognised from their 96-byte header alone. MakePage builds a page from
 * HeaderFields, whose default values pass IsDataPage for file kTarget. Each case in the table
 * changes one or two fields so they sit just inside or just outside an accepted range. Further
 * tests cover the reserved header bytes, the page-zero checks of IsFileHeaderPage and
 * IsFirstPfsPage, and IsNextPage, which needs a data page with the expected file and page number.
 */
#include "page/page_recognition.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "page/page_header.h"
#include "tests/fixtures/page_builder.h"

namespace vorthal {
namespace {

using fixtures::HeaderFields;
using fixtures::MakePage;
using fixtures::Page;

// The file number the headers are checked against; the default fields pass with it, and a header
// naming file 3 fails.
constexpr std::uint16_t kTarget = 1;

struct Expectation {
    std::string name;
    std::function<void(HeaderFields&)> edit;
    // Whether IsDataPage must accept the header after the edit.
    bool isData;
};

void PrintTo(const Expectation& expectation, std::ostream* os) { *os << expectation.name; }

class IsDataPageCases : public ::testing::TestWithParam<Expectation> {};

TEST_P(IsDataPageCases, DecidesOnTheHeaderAlone) {
    HeaderFields fields;
    GetParam().edit(fields);
    const Page page = MakePage(fields);
    EXPECT_EQ(IsDataPage(PageHeader::At(page.data()), kTarget), GetParam().isData);
}

// The limits these cases fix are as follows. The free data offset is accepted from 96 to 8192, the
// free count up to 8096 and the reserved count up to 8192. Ghost and slot counts of 8097 are
// refused, and so is header version 2. Page type 19 is accepted but 0 and 20 are not, and type 2
// at level 3 passes while type 1 at level 1 fails. Type flags 4 pass and 2 fail. Page number 0, a
// negative page number and another file are all refused.
INSTANTIATE_TEST_SUITE_P(
    Ranges, IsDataPageCases,
    ::testing::Values(
        Expectation{"Plain", [](HeaderFields&) {}, true},
        Expectation{"FreeDataOffset95", [](HeaderFields& f) { f.freeDataOffset = 95; }, false},
        Expectation{"FreeDataOffset96", [](HeaderFields& f) { f.freeDataOffset = 96; }, true},
        Expectation{"FreeDataOffset8192", [](HeaderFields& f) { f.freeDataOffset = 8192; }, true},
        Expectation{"FreeDataOffset8193", [](HeaderFields& f) { f.freeDataOffset = 8193; }, false},
        Expectation{"FreeCount8096", [](HeaderFields& f) { f.freeCount = 8096; }, true},
        Expectation{"FreeCount8097", [](HeaderFields& f) { f.freeCount = 8097; }, false},
        Expectation{"ReservedCount8192", [](HeaderFields& f) { f.reservedCount = 8192; }, true},
        Expectation{"ReservedCount8193", [](HeaderFields& f) { f.reservedCount = 8193; }, false},
        Expectation{"GhostRecords8097", [](HeaderFields& f) { f.ghostRecordCount = 8097; }, false},
        Expectation{"SlotCount8097", [](HeaderFields& f) { f.slotCount = 8097; }, false},
        Expectation{"HeaderVersion2", [](HeaderFields& f) { f.headerVersion = 2; }, false},
        Expectation{"IndexPageLevel3", [](HeaderFields& f) { f.pageType = 2; f.level = 3; }, true},
        Expectation{"DataPageLevel1", [](HeaderFields& f) { f.pageType = 1; f.level = 1; }, false},
        Expectation{"PageType0", [](HeaderFields& f) { f.pageType = 0; }, false},
        Expectation{"PageType19", [](HeaderFields& f) { f.pageType = 19; }, true},
        Expectation{"PageType20", [](HeaderFields& f) { f.pageType = 20; }, false},
        Expectation{"TypeFlags4", [](HeaderFields& f) { f.typeFlags = 4; }, true},
        Expectation{"TypeFlags2", [](HeaderFields& f) { f.typeFlags = 2; }, false},
        Expectation{"PageNumber0", [](HeaderFields& f) { f.pageNumber = 0; }, false},
        Expectation{"PageNumberTopBit", [](HeaderFields& f) { f.pageNumber = INT32_MIN; }, false},
        Expectation{"OtherFile", [](HeaderFields& f) { f.fileNumber = 3; }, false},
        Expectation{"FirstPfsPage", [](HeaderFields& f) { f = fixtures::FirstPfsPageFields(); }, true},
        Expectation{"FileHeaderPage", [](HeaderFields& f) { f = fixtures::FileHeaderPageFields(); }, false}),
    [](const ::testing::TestParamInfo<Expectation>& param) { return param.param.name; });

TEST(IsDataPage, FailsOnAnyNonZeroReservedByte) {
    // Bytes 64 to 95 must all be zero: setting any single one of them is enough to refuse the
    // page.
    for (std::size_t offset = 64; offset < 96; ++offset) {
        Page page = MakePage(HeaderFields{});
        page[offset] = 0x01;
        EXPECT_FALSE(IsDataPage(PageHeader::At(page.data()), kTarget)) << "offset " << offset;
    }
}

TEST(IsDataPage, IgnoresEverythingPastTheHeader) {
    Page page = MakePage(HeaderFields{});
    // Writing 0xA5 over every byte after the header leaves the decision unchanged.
    for (std::size_t i = 96; i < page.size(); ++i) page[i] = 0xA5;
    EXPECT_TRUE(IsDataPage(PageHeader::At(page.data()), kTarget));
}

TEST(IsDataPage, FollowsTheTargetFileNumber) {
    HeaderFields fields;
    fields.fileNumber = 3;
    const Page page = MakePage(fields);
    // The same page is a data page for file 3 and not for file 1.
    EXPECT_TRUE(IsDataPage(PageHeader::At(page.data()), 3));
    EXPECT_FALSE(IsDataPage(PageHeader::At(page.data()), 1));
}

TEST(IsFileHeaderPage, AcceptsFlagByteZeroOrEightOnly) {
    for (const auto& [flagLow, expected] : {std::pair{0, true}, {8, true}, {4, false}, {1, false}}) {
        HeaderFields fields = fixtures::FileHeaderPageFields();
        // Every pass sets the high byte to 0x02 to show it is ignored; of the low bytes tried,
        // only 0 and 8 are accepted.
        fields.flagBits = static_cast<std::uint16_t>(0x0200 | flagLow); // high byte is not examined
        const Page page = MakePage(fields);
        EXPECT_EQ(IsFileHeaderPage(PageHeader::At(page.data()), kTarget), expected) << "flag " << flagLow;
    }
}

TEST(IsFileHeaderPage, RequiresEveryPageZeroProperty) {
    // Each entry breaks one page-zero property of an otherwise valid file header page, and the
    // index in the failure message names which one.
    const std::function<void(HeaderFields&)> breaks[] = {
        [](HeaderFields& f) { f.pageType = 11; },   [](HeaderFields& f) { f.level = 1; },
        [](HeaderFields& f) { f.indexId = 1; },     [](HeaderFields& f) { f.previousPage = 5; },
        [](HeaderFields& f) { f.minRecordLength = 4; }, [](HeaderFields& f) { f.nextFile = 1; },
        [](HeaderFields& f) { f.slotCount = 2; },   [](HeaderFields& f) { f.objectId = 98; },
        [](HeaderFields& f) { f.pageNumber = 1; },  [](HeaderFields& f) { f.fileNumber = 2; },
    };
    const Page good = MakePage(fixtures::FileHeaderPageFields());
    // The unbroken header must pass first, so each rejection below comes down to its single
    // change.
    ASSERT_TRUE(IsFileHeaderPage(PageHeader::At(good.data()), kTarget));
    for (std::size_t i = 0; i < std::size(breaks); ++i) {
        HeaderFields fields = fixtures::FileHeaderPageFields();
        breaks[i](fields);
        const Page page = MakePage(fields);
        EXPECT_FALSE(IsFileHeaderPage(PageHeader::At(page.data()), kTarget)) << "break " << i;
    }
}

TEST(IsFirstPfsPage, IgnoresFlagBitsButNotThePageZeroProperties) {
    HeaderFields fields = fixtures::FirstPfsPageFields();
    fields.flagBits = 0x0204;
    fields.typeFlags = 7;
    Page page = MakePage(fields);
    EXPECT_TRUE(IsFirstPfsPage(PageHeader::At(page.data()), kTarget));
    // The same header is refused as a file header page.
    EXPECT_FALSE(IsFileHeaderPage(PageHeader::At(page.data()), kTarget));

    // Moving the page off its page number makes IsFirstPfsPage refuse it, even with nothing else
    // changed.
    fields.pageNumber = 2;
    page = MakePage(fields);
    EXPECT_FALSE(IsFirstPfsPage(PageHeader::At(page.data()), kTarget));
}

TEST(IsNextPage, NeedsTheRightNumberTheRightFileAndADataPage) {
    HeaderFields fields;
    fields.pageNumber = 42;
    Page page = MakePage(fields);
    const PageHeader header = PageHeader::At(page.data());
    // The arguments are the file number and the expected page number, then the header.
    EXPECT_TRUE(IsNextPage(1, 42, header));
    EXPECT_FALSE(IsNextPage(1, 43, header));
    EXPECT_FALSE(IsNextPage(2, 42, header));

    // Byte 70 lies in the reserved range 64 to 95.
    page[70] = 1; // the header no longer passes IsDataPage
    EXPECT_FALSE(IsNextPage(1, 42, PageHeader::At(page.data())));
}

} // namespace
} // namespace vorthal
