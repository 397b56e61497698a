// The database files found: which fragment lines become rows, and the names read again from a
// content file.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/database_catalogue.h"
#include "analysis/database_identity.h"
#include "tests/fixtures/catalogue_builder.h"
#include "tests/fixtures/database_builder.h"
#include "tests/fixtures/fragment_image.h"
#include "tests/fixtures/recording_observer.h"

namespace vorthal {
namespace {

// Each test gets its own empty fragment image, an observer that records messages, and a 4096-page
// database whose file-name page holds the path D:\db\x.MDF. At 8 KB a page, that size is the
// 32768KB that content-file mode reads back.
struct CatalogueTest : ::testing::Test {
    fixtures::FragmentImage image;
    fixtures::RecordingObserver observer;
    // The lambda runs once per fixture object, so every test starts from the same unmodified page
    // vector.
    std::vector<fixtures::Page> file = [] {
        fixtures::DatabaseSpec spec;
        spec.pages = 4096;
        spec.path = u"D:\\db\\x.MDF";
        return fixtures::BuildDatabasePages(spec);
    }();

    // The image serves as both the fragment list and the disk that content-file mode reads, and
    // the observer collects any message shown.
    std::vector<DatabaseFileRow> List(bool contentFileMode) {
        return ListDatabaseFiles(image.fragments, contentFileMode, image, observer);
    }
};

TEST_F(CatalogueTest, OneRowPerVisibleFragmentStartingAtPageZero) {
    image.AddFragment(file, 0, 40, 1000, "scan memo");
    image.AddFragment(file, 1, 10, 3000);
    image.AddFragment(file, 0, 40, 5000, "hidden");
    // This memo reads like a complaint, but it is kept verbatim as the row's name, like any other
    // memo.
    image.AddFragment(file, 0, 2, 7000, "无效文件头,size:32768KB");
    std::string hidden(image.fragments.Line(2));
    hidden.replace(hidden.size() - 2, 1, " N ");
    image.fragments.Replace(2, hidden);

    const std::vector<DatabaseFileRow> rows = List(false);
    ASSERT_EQ(rows.size(), 2u);
    // Worked numbers for the row: 40 pages of 8 KB make 320 KB. The end sector is 1000 + 40 × 16 =
    // 1640. The caption counts visible rows from 1, while lineIndex keeps the fragment line's own
    // position.
    EXPECT_EQ(rows[0], (DatabaseFileRow{.caption = 1, .name = "scan memo", .sizeKb = 320, .beginPage = 0, .endPage = 40,
                                        .startSector = 1000, .endSector = 1640, .lineIndex = 0}));
    EXPECT_EQ(rows[1].caption, 2);
    EXPECT_EQ(rows[1].lineIndex, 3u);
    EXPECT_EQ(rows[1].name, "无效文件头,size:32768KB");
    // Without content-file mode the listing takes everything from the fragment lines and reads no
    // sector.
    EXPECT_EQ(image.TotalReads(), 0);
    image.fragments.Clear();
    // An empty fragment list gives an empty row list, not an error.
    EXPECT_TRUE(List(false).empty());
}

TEST_F(CatalogueTest, ContentFileModeReadsNameAndSizeAgainForFragmentsHoldingPage32) {
    // A 32-page fragment holds pages 0..31, so it lacks page 32 and keeps its memo. The 33-page
    // one holds page 32 and is read again.
    image.AddFragment(file, 0, 32, 1000, "keeps");
    image.AddFragment(file, 0, 33, 5000, "replaced");
    const std::vector<DatabaseFileRow> rows = List(true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "keeps");
    // The name read back is the path with its extension in lower case, then ":" and the size in
    // KB.
    EXPECT_EQ(rows[1].name, "D:\\db\\x.mdf:32768KB");
    // The fragment without page 32 is never read.
    EXPECT_EQ(image.ReadsOf(1000), 0);
    EXPECT_TRUE(observer.messages.empty());
}

TEST_F(CatalogueTest, ContentFileModeFailuresShowTheirMessageAndKeepTheMemo) {
    const struct {
        const char* name;
        SectorNumber failingSector;
        bool blankPage0;
        bool blankPage32;
        const char* title;
        const char* text;
    } cases[] = {
        {"page 0 unreadable", 1000, false, false, "mess", "read disk error"},
        {"no size", 0, true, false, "mess", "get file size error"},
        {"page 32 unreadable", 1000 + 512, false, false, "提示", "read disk error"},
        {"no name", 0, false, true, "提示", "get file name error"},
    };
    // Page 32 of a fragment at 1000 starts at sector 1000 + 32 × 16 = 1512, the "page 32
    // unreadable" case. A blank page 0 gives no size, and a blank page 32 gives no name. The title
    // depends on which page failed.
    for (const auto& c : cases) {
        fixtures::FragmentImage fresh;
        // Forty pages are copied so that page 32 lies inside the fragment.
        std::vector<fixtures::Page> pages(file.begin(), file.begin() + 40);
        if (c.blankPage0) pages[0] = fixtures::Page{};
        if (c.blankPage32) pages[32] = fixtures::Page{};
        fresh.AddFragment(pages, 0, 40, 1000, "scan memo");
        if (c.failingSector != 0) fresh.FailSector(c.failingSector);
        fixtures::RecordingObserver messages;
        // A fresh image and observer per case keep one case's failed sectors and messages out of
        // the next.
        const std::vector<DatabaseFileRow> rows = ListDatabaseFiles(fresh.fragments, true, fresh, messages);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].name, "scan memo") << c.name;
        ASSERT_EQ(messages.messages.size(), 1u) << c.name;
        EXPECT_EQ(messages.messages[0].title, c.title) << c.name;
        EXPECT_EQ(messages.messages[0].text, c.text) << c.name;
    }
}

// Copies of one database carry the same name (path and size): their boot pages tell them apart.
// A row whose first fragment ends before page 9 has no identity; a row without a name is
// nobody's copy.
TEST_F(CatalogueTest, RowsOfOneNameAndSizeAreCopiesThatTheBootPageTellsApart) {
    // Builds the catalogue pages of one database from its name and checkpoint, with a single
    // Orders table, so that copies differ only in their boot page.
    const auto copy = [](std::u16string name, LogSequenceNumber checkpoint) {
        fixtures::CatalogueSpec spec;
        spec.databaseName = std::move(name);
        spec.checkpoint = checkpoint;
        spec.tables = {{.name = "Orders", .objectId = 2000, .rows = 3, .dataPages = 2}};
        return fixtures::BuildCataloguePages(spec);
    };
    const std::string memo = "C:\\Data\\shop.mdf(0.38 MB)";
    // Rows 1 to 3 share one memo, so they are copies by name. Rows 1 and 3 have the same boot
    // page, and row 2 has another.
    image.AddFragment(copy(u"Shop", {19, 186, 2}), 0, 40, 1000, memo);
    image.AddFragment(copy(u"ShopTest", {25, 12, 1}), 0, 40, 3000, memo);
    // Only 8 pages, ending before page 9, so this row gets no identity but is still listed as a
    // copy of rows 1 and 2.
    image.AddFragment(copy(u"Shop", {19, 186, 2}), 0, 8, 5000, memo);
    image.AddFragment(file, 0, 40, 7000, "D:\\db\\x.MDF(32.00 MB)");
    // Rows 5 and 6 have no memo and so no name. Row 4's name is unique, so none of rows 4 to 6 is
    // anyone's copy.
    image.AddFragment(file, 0, 40, 9000);
    image.AddFragment(file, 0, 40, 11000);
    const std::vector<DatabaseFileRow> rows = List(false);
    // All six fragments start at page 0 and have no hidden mark, so each becomes a row.
    ASSERT_EQ(rows.size(), 6u);
    const std::vector<DatabaseIdentity> identities = IdentifyDatabaseFiles(rows, image);
    ASSERT_EQ(identities.size(), 6u);

    const struct {
        std::string database;
        std::string copies;
    } expected[] = {
        {"Shop, checkpoint (19:186:2)", "copy of rows 2, 3"},
        {"ShopTest, checkpoint (25:12:1)", "copy of rows 1, 3"},
        {"-", "copy of rows 1, 2"},
        {"-", "-"},
        {"-", "-"},
        {"-", "-"},
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(DatabaseIdentityText(identities[r]), expected[r].database) << "row " << rows[r].caption;
        EXPECT_EQ(CopiesText(identities[r]), expected[r].copies) << "row " << rows[r].caption;
    }
}

} // namespace
} // namespace vorthal
