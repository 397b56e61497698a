/*
 * Checks the two readers of database file fields against hand-made pages. ReadDatabaseFileSize
 * takes the little-endian 32-bit number just before the first run of four 0xFF bytes at or after
 * the start of row 0. ReadDatabaseFileName takes the UTF-16LE text between two blanks and a final
 * ".mdf", and returns it as UTF-8 with the extension in lower case. Both readers take slot 0's
 * offset as the start of the row, search from byte 0 when that offset is negative as a signed
 * value, and give nothing when it lies past the page. Fixture pages check both readers again after
 * torn bits are restored.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "page/database_file_fields.h"
#include "page/page_bytes.h"
#include "page/page_verification.h"
#include "tests/fixtures/database_builder.h"

namespace vorthal {
namespace {

using namespace std::string_view_literals;
using fixtures::Page;
using fixtures::Protection;

// Pages live on the heap at their exact size, so the sanitizer build flags any read past them.
std::unique_ptr<Page> EditedPage(const std::function<void(Page&)>& edit) {
    auto page = std::make_unique<Page>();
    edit(*page);
    return page;
}

// Writes the slot entry for row 0; both readers take its value as the place where row 0 starts.
void SetSlot0(Page& page, std::uint16_t offset) {
    fixtures::SetSlotOffset(page, 0, offset);
}

// Lays down the pattern the size reader looks for: the size as four little-endian bytes, then a
// run of four 0xFF bytes right after it.
void PutSize(Page& page, std::size_t at, std::int32_t size) {
    StoreLE32(page.data() + at, static_cast<std::uint32_t>(size));
    StoreLE32(page.data() + at + 4, 0xFFFFFFFFu);
}

// Writes each UTF-16 unit as two little-endian bytes and adds no terminator, so the text runs
// exactly as far as its units.
void PutText(Page& page, std::size_t at, std::u16string_view text) {
    for (char16_t unit : text) {
        StoreLE16(page.data() + at, unit);
        at += 2;
    }
}

// Row 0 at offset 96 holding `text` in UTF-16LE.
void NameRow(Page& page, std::u16string_view text) {
    SetSlot0(page, 96);
    PutText(page, 96, text);
}

// One size case: the edit to a blank page and the number the reader must return, or nullopt when
// it must find none.
struct SizeCase {
    std::string name;
    std::function<void(Page&)> edit;
    std::optional<std::int32_t> size;
};

// Lets gtest show a failing case by its name instead of dumping the bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadDatabaseFileSizeCases : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ReadDatabaseFileSizeCases, TakesTheNumberBeforeTheFirstFFRun) {
    // make_unique value-initialises the page, so every byte starts at zero and only the edit puts
    // other bytes on it.
    const auto page = EditedPage(GetParam().edit);
    EXPECT_EQ(ReadDatabaseFileSize(*page), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Edges, ReadDatabaseFileSizeCases,
                         ::testing::Values(SizeCase{"Literal",
                                                    [](Page& p) {
                                                        // Row 0 starts at 96, the size is at 100 and the run
                                                        // covers 104 to 107, so the number just before the
                                                        // run, 4096, is taken.
                                                        SetSlot0(p, 96);
                                                        PutSize(p, 100, 4096);
                                                    },
                                                    4096},
                                           SizeCase{"OnlyThreeFF",
                                                    [](Page& p) {
                                                        SetSlot0(p, 96);
                                                        PutSize(p, 100, 4096);
                                                        // Clearing byte 107 leaves only three 0xFF bytes,
                                                        // which is not a run.
                                                        p[107] = 0;
                                                    },
                                                    std::nullopt},
                                           SizeCase{"RunBeforeRowZeroIgnored",
                                                    [](Page& p) {
                                                        // The run at 204 lies before row 0 at 400 and is
                                                        // skipped; the run at 504 gives 222.
                                                        SetSlot0(p, 400);
                                                        PutSize(p, 200, 111);
                                                        PutSize(p, 500, 222);
                                                    },
                                                    222},
                                           SizeCase{"FirstRunWins",
                                                    [](Page& p) {
                                                        SetSlot0(p, 96);
                                                        // Both runs lie after row 0, and the one at 104 is
                                                        // reached first, so the result is 333 and not 444.
                                                        PutSize(p, 100, 333);
                                                        PutSize(p, 300, 444);
                                                    },
                                                    333},
                                           SizeCase{"NegativeSlotOffsetSearchesFromPageStart",
                                                    [](Page& p) {
                                                        // 0x8000 is negative as a signed offset, so the
                                                        // search starts at byte 0 and reaches the size at
                                                        // 40.
                                                        SetSlot0(p, 0x8000);
                                                        PutSize(p, 40, 555);
                                                    },
                                                    555},
                                           SizeCase{"RunAtPageStartHasNoNumberBeforeIt",
                                                    [](Page& p) {
                                                        SetSlot0(p, 0);
                                                        // A run at byte 0 has no four bytes before it to
                                                        // hold a number.
                                                        StoreLE32(p.data(), 0xFFFFFFFFu);
                                                    },
                                                    std::nullopt},
                                           SizeCase{"SlotOffsetPastThePage",
                                                    [](Page& p) {
                                                        // 0x7FFF lies past the page, so the size at 100 is
                                                        // never used.
                                                        SetSlot0(p, 0x7FFF);
                                                        PutSize(p, 100, 4096);
                                                    },
                                                    std::nullopt},
                                           SizeCase{"SlotOffsetInSlotArray",
                                                    [](Page& p) {
                                                        // An offset of 8189 counts as inside the slot array,
                                                        // so nothing is read even though a size sits at 100.
                                                        SetSlot0(p, 8189);
                                                        PutSize(p, 100, 4096);
                                                    },
                                                    std::nullopt},
                                           SizeCase{"RunEndingAtSlotArray",
                                                    [](Page& p) {
                                                        SetSlot0(p, 96);
                                                        // The size is at 8182 and the run covers 8186 to
                                                        // 8189, ending just where slot 0's two bytes begin
                                                        // at 8190, and it is still accepted.
                                                        PutSize(p, 8182, 666);
                                                    },
                                                    666}),
                         [](const ::testing::TestParamInfo<SizeCase>& param) { return param.param.name; });

// With pattern 1 the torn marks raise the slot 0 offset of page 0 from 96 to 352, past the
// size row: the size is found only once the bits are restored.
TEST(ReadDatabaseFileSize, NeedsTornBitsRestored) {
    // A file header page built with the size 1280.
    auto page = std::make_unique<Page>(fixtures::MakeFileHeaderPage(1280));
    fixtures::ProtectPage(*page, Protection::kTornBits, 1);
    EXPECT_EQ(SlotOffset(*page, 0), 352);
    // With the marks still in place, the search starts at 352 and passes the size row by.
    EXPECT_EQ(ReadDatabaseFileSize(*page), std::nullopt);
    RestoreTornBits(*page);
    EXPECT_EQ(ReadDatabaseFileSize(*page), 1280);
}

struct NameCase {
    std::string name;
    std::function<void(Page&)> edit;
    std::optional<std::string> path;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadDatabaseFileNameCases : public ::testing::TestWithParam<NameCase> {};

TEST_P(ReadDatabaseFileNameCases, TakesTheTextBetweenTwoBlanksAndMdf) {
    const auto page = EditedPage(GetParam().edit);
    EXPECT_EQ(ReadDatabaseFileName(*page), GetParam().path);
}

// Copies the text into a string that the stored lambda owns, so the edit does not depend on
// whatever the view referred to when the case was made.
NameCase Row(std::string name, std::u16string_view text, std::optional<std::string> path) {
    const std::u16string copy(text);
    return NameCase{std::move(name), [copy](Page& p) { NameRow(p, copy); }, std::move(path)};
}

// The text cases, in row order. The path after two blanks up to ".mdf" is taken in any case, with
// the extension lowered and the rest kept. Other scripts and surrogate pairs come out as UTF-8,
// and an unpaired surrogate comes out as the replacement character. Blanks and control units
// around the stem are trimmed, and a zero unit cuts the stem short before the extension. A logical
// name ending ".mdf" gives a path only when a blank-led path follows it.
INSTANTIATE_TEST_SUITE_P(
    Text, ReadDatabaseFileNameCases,
    ::testing::Values(
        Row("Literal", u"word  D:\\db\\x.MDF", "D:\\db\\x.mdf"),
        Row("LiteralWithoutTwoBlanks", u"word D:\\db\\x.MDF", std::nullopt),
        Row("ExtensionInAnyCase", u"  C:\\a\\B.mDf", "C:\\a\\B.mdf"),
        Row("Cjk", u"  K:\\授課資料\\1042_DBMS\\資料庫\\northwnd.mdf",
            "K:\\授課資料\\1042_DBMS\\資料庫\\northwnd.mdf"),
        Row("Cyrillic", u"  C:\\Users\\Артём Вячеславович\\Database.mdf",
            "C:\\Users\\Артём Вячеславович\\Database.mdf"),
        Row("Turkish", u"  F:\\Yeni klasör\\İşlem\\Database1.mdf", "F:\\Yeni klasör\\İşlem\\Database1.mdf"),
        Row("SurrogatePair", u"  C:\\𠀀\\a.mdf", "C:\\𠀀\\a.mdf"),
        Row("UnpairedHighSurrogate", u"  C:\\\xD800x.mdf"sv, "C:\\\xEF\xBF\xBDx.mdf"),
        Row("UnpairedLowSurrogate", u"  C:\\\xDC00x.mdf"sv, "C:\\\xEF\xBF\xBDx.mdf"),
        Row("TrimsBlanksAndControls",
            u"  \t\x01"
            u"C:\\a\\b \x1F.mdf",
            "C:\\a\\b.mdf"),
        Row("EndsAtUnitZero", u"  C:\\a\0junk.mdf"sv, "C:\\a.mdf"),
        Row("LogicalNameEndingMdfThenPath", u"Store.mdf   C:\\x\\Store.mdf", "C:\\x\\Store.mdf"),
        Row("LogicalNameEndingMdfOnly", u"Store.mdf", std::nullopt),
        Row("NoMdf", u"  C:\\x\\data.ndf", std::nullopt)),
    [](const ::testing::TestParamInfo<NameCase>& param) { return param.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Bounds, ReadDatabaseFileNameCases,
    ::testing::Values(NameCase{"AtMost4001Units",
                               [](Page& p) {
                                   NameRow(p, u"  ");
                                   // 4030 units of 'a' from byte 100 reach exactly to ".mdf" at
                                   // 8160, and the test expects the stem cut to 4001 units.
                                   PutText(p, 100, std::u16string(4030, u'a') + u".mdf");
                               },
                               std::string(4001, 'a') + ".mdf"},
                      // The last two bytes of ".mdf" are the slot 0 offset itself: 'f', 0 is offset 102.
                      NameCase{"MdfEndingThePage",
                               [](Page& p) {
                                   // Fifteen units from 8160 end at byte 8189, which leaves only
                                   // slot 0's two bytes at 8190 for the last unit of the
                                   // extension.
                                   PutText(p, 8160, u"  C:\\zzzzzzz.md");
                                   SetSlot0(p, 0x66);
                               },
                               "C:\\zzzzzzz.mdf"},
                      NameCase{"MdfCutByThePageEnd",
                               [](Page& p) {
                                   PutText(p, 8160, u"  C:\\zzzzzzzz.m");
                                   // This stem has one more 'z', so the slot supplies only 'd':
                                   // the text ends in ".md" and there is no room left for 'f'.
                                   SetSlot0(p, 0x64);
                               },
                               std::nullopt},
                      NameCase{"NegativeSlotOffsetSearchesFromPageStart",
                               [](Page& p) {
                                   NameRow(p, u"  C:\\x.mdf");
                                   // The name sits at 96 as usual, but 0x8000 reads as negative,
                                   // so the search starting at byte 0 still finds it.
                                   SetSlot0(p, 0x8000);
                               },
                               "C:\\x.mdf"},
                      NameCase{"MdfAtPageStartWalksNoFurther",
                               [](Page& p) {
                                   PutText(p, 0, u".mdf");
                                   // 0xFFFF is negative as well, and with ".mdf" at byte 0 there
                                   // is nothing before it to walk back over.
                                   SetSlot0(p, 0xFFFF);
                               },
                               std::nullopt},
                      NameCase{"SlotOffsetPastThePage",
                               [](Page& p) {
                                   NameRow(p, u"  C:\\x.mdf");
                                   // 0x7FFF is past the page, so the name at 96 is never read.
                                   SetSlot0(p, 0x7FFF);
                               },
                               std::nullopt},
                      NameCase{"PathBeforeRowZero",
                               [](Page& p) {
                                   NameRow(p, u"  C:\\x.mdf");
                                   // Row 0 at 400 puts the name at 96 before the row, where the
                                   // reader does not look.
                                   SetSlot0(p, 400);
                               },
                               std::nullopt},
                      // The walk back tests positions down to the first one at or below the row start.
                      NameCase{"WalkEndsAtRowStart",
                               [](Page& p) {
                                   NameRow(p, u"  C:\\a.mdf");
                                   // The blanks are at 96 and 98. The walk steps back by two from
                                   // the extension and stops at 98, the first position at or below
                                   // the row start, so the first blank at 96 is never tested.
                                   SetSlot0(p, 98);
                               },
                               std::nullopt},
                      NameCase{"WalkTestsFirstPositionBelowRowStart",
                               [](Page& p) {
                                   NameRow(p, u"  C:\\a.mdf");
                                   // With the row start at 97, the first position at or below it
                                   // is 96, so that position is tested and the two blanks are
                                   // found.
                                   SetSlot0(p, 97);
                               },
                               "C:\\a.mdf"}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return param.param.name; });

struct FileNamePageCase {
    std::string name;
    std::u16string path;
    std::u16string logicalName;
    Protection protection;
    std::string expected;
};

void PrintTo(const FileNamePageCase& c, std::ostream* os) {
    *os << c.name;
}

class FileNamePageCases : public ::testing::TestWithParam<FileNamePageCase> {};

// Page 32 as the database server lays it out, protected and then restored as the analysis does.
TEST_P(FileNamePageCases, ReadsThePathAfterRestoringTornBits) {
    // The verify assertion comes before the read, so a failure further down points at the reader
    // and not at a fixture page that fails its own protection.
    auto page = std::make_unique<Page>(fixtures::MakeFileNamePage(GetParam().path, GetParam().logicalName));
    fixtures::ProtectPage(*page, GetParam().protection, 1);
    ASSERT_TRUE(VerifyPage(*page));
    // Torn marks can move slot 0's offset past the name, as NeedsTornBitsRestored shows for the
    // size row, so the marks are restored before the read.
    RestoreTornBits(*page);
    EXPECT_EQ(ReadDatabaseFileName(*page), GetParam().expected);
}

// Some logical names end in ".mdf" themselves, so the reader must pass that earlier ".mdf" by and
// return the real path; non-Latin paths are checked under both kinds of protection.
INSTANTIATE_TEST_SUITE_P(
    Generated, FileNamePageCases,
    ::testing::Values(FileNamePageCase{"Plain", u"C:\\Data\\Shop.MDF", u"Shop", Protection::kChecksum,
                                       "C:\\Data\\Shop.mdf"},
                      FileNamePageCase{"LogicalNameEndsMdf", u"C:\\App_Data\\MvcMusicStore.mdf",
                                       u"MvcMusicStore.mdf", Protection::kChecksum,
                                       "C:\\App_Data\\MvcMusicStore.mdf"},
                      FileNamePageCase{"LogicalNameEndsMdfTorn", u"C:\\App_Data\\Trip.Context.mdf",
                                       u"Trip.Context.mdf", Protection::kTornBits,
                                       "C:\\App_Data\\Trip.Context.mdf"},
                      FileNamePageCase{"CjkTorn", u"K:\\授課資料\\資料庫\\northwnd.mdf", u"Northwind",
                                       Protection::kTornBits, "K:\\授課資料\\資料庫\\northwnd.mdf"},
                      FileNamePageCase{"Cyrillic", u"C:\\Users\\Артём\\Database.mdf", u"Database",
                                       Protection::kChecksum, "C:\\Users\\Артём\\Database.mdf"},
                      FileNamePageCase{"Turkish", u"F:\\Yeni klasör\\Database1.mdf", u"Database1",
                                       Protection::kChecksum, "F:\\Yeni klasör\\Database1.mdf"}),
    [](const ::testing::TestParamInfo<FileNamePageCase>& param) { return param.param.name; });

} // namespace
} // namespace vorthal
