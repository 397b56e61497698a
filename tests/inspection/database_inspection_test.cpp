// The inspection of generated database files: what the catalogue records, and lost pages
// landing on the table and index that own them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "inspection/database_inspection.h"
#include "inspection/inspection_text.h"
#include "tests/fixtures/catalogue_builder.h"

namespace vorthal {
namespace {

using fixtures::CatalogueLayout;
using fixtures::CatalogueSpec;
using fixtures::Page;

// The three tables the tests rely on. Going by the expectations below, Customers' 10 and 3 become
// indexes of 11 and 4 pages and Orders' 20 becomes 21, so each of these indexes gains one
// allocation map page. Empty, with its zeros, owns no pages at all.
CatalogueSpec ShopSpec() {
    CatalogueSpec spec;
    spec.tables = {{"dbo", "Customers", 1001, 91, 10, 3},
                   {"sales", "Orders", 1002, 830, 20, 0},
                   {"dbo", "Empty", 1003, 0, 0, 0}};
    return spec;
}

// Joins the pages into one file image and inspects it through an in-memory source; the image stays
// alive for the whole InspectDatabase call.
DatabaseInspection Inspect(const std::vector<Page>& pages) {
    const auto file = fixtures::JoinPages(pages);
    MemoryPageSource source(file);
    return InspectDatabase(source);
}

// Finds a table by its dotted schema.name. An absent name throws, so the test fails with that name
// instead of using a bad reference. The result points into `inspection` and must not outlive it.
const TableInfo& Table(const DatabaseInspection& inspection, const std::string& name) {
    for (const auto& table : inspection.tables)
        if (table.schema + "." + table.name == name)
            return table;
    throw std::runtime_error("no table " + name);
}

TEST(DatabaseInspection, ReadsTheCatalogueOfAWholeFile) {
    // The same checks run once under checksum protection and once under torn-bit protection, so
    // reading the catalogue must not depend on which one the pages carry.
    for (const auto protection : {fixtures::Protection::kChecksum, fixtures::Protection::kTornBits}) {
        CatalogueSpec spec = ShopSpec();
        spec.protection = protection;
        const DatabaseInspection inspection = Inspect(fixtures::BuildCataloguePages(spec));
        ASSERT_TRUE(inspection.boot.has_value());
        EXPECT_EQ(inspection.boot->name, "Shop");
        EXPECT_EQ(inspection.boot->version, 611);
        EXPECT_EQ(inspection.boot->createVersion, 539);
        EXPECT_EQ(inspection.boot->checkpoint.Text(), "(19:186:2)");
        // The message is streamed only when the check fails, so front() is reached only when the
        // list is not empty.
        EXPECT_TRUE(inspection.problems.empty()) << inspection.problems.front();

        ASSERT_EQ(inspection.tables.size(), 3u);
        EXPECT_EQ(inspection.tables[0].name, "Customers"); // by schema, then name
        EXPECT_EQ(inspection.tables[1].name, "Empty");
        EXPECT_EQ(inspection.tables[2].schema, "sales");
        const TableInfo& customers = Table(inspection, "dbo.Customers");
        EXPECT_EQ(customers.rows, 91);
        ASSERT_EQ(customers.indexes.size(), 2u);
        EXPECT_EQ(customers.indexes[1].name, "IX_Customers");
        EXPECT_EQ(customers.indexes[0].Pages(), 11); // ten pages and the allocation map
        EXPECT_EQ(customers.indexes[1].Pages(), 4);
        // Orders' 20 pages plus its allocation map; Pages() on a table adds up the pages of its
        // indexes.
        EXPECT_EQ(Table(inspection, "sales.Orders").Pages(), 21);
        EXPECT_EQ(Table(inspection, "dbo.Empty").Pages(), 0);
        for (const auto& table : inspection.tables)
            EXPECT_TRUE(table.Whole()) << table.name;
        // Only the last line is checked here: once no table has lost pages, that line is the
        // summary.
        EXPECT_EQ(InspectionLines(inspection).back(), "All 3 tables are whole.");
    }
}

// Pages damaged in different ways; each lands on its own table and index with its condition.
TEST(DatabaseInspection, LostPagesLandOnTheTableAndIndexThatOwnThem) {
    const CatalogueSpec spec = ShopSpec();
    CatalogueLayout layout;
    auto pages = fixtures::BuildCataloguePages(spec, &layout);
    // For each table the layout records the page numbers of each index under keys 1 and 2, which
    // the assertions below find as indexes[0] and indexes[1].
    const auto& customers = layout.tables.at("dbo.Customers");
    const auto& orders = layout.tables.at("sales.Orders").at(1);
    // Page numbers are positions in the page vector, and the returned reference lets each edit
    // below change the file that gets inspected.
    const auto at = [&](std::int32_t page) -> Page& { return pages[static_cast<std::size_t>(page)]; };
    at(customers.at(1).pages[3]).fill(0);               // zero
    at(customers.at(2).pages[0])[4000] ^= 0x01;         // fails its checksum
    at(orders.pages[5]) = at(customers.at(1).pages[4]); // another table's page
    // Even a page of the table's own is expected to count as foreign when it sits in another
    // page's place.
    at(orders.pages[6]) = at(orders.pages[7]);          // its own table, wrong place
    const DatabaseInspection inspection = Inspect(pages);

    const TableInfo& lostCustomers = Table(inspection, "dbo.Customers");
    // The zeroed page is reported only under the first index, which owns it.
    ASSERT_EQ(lostCustomers.indexes[0].units[0].lost.size(), 1u);
    EXPECT_EQ(lostCustomers.indexes[0].units[0].lost[0].page, customers.at(1).pages[3]);
    EXPECT_EQ(lostCustomers.indexes[0].units[0].lost[0].condition, PageCondition::kZero);
    ASSERT_EQ(lostCustomers.indexes[1].units[0].lost.size(), 1u);
    EXPECT_EQ(lostCustomers.indexes[1].units[0].lost[0].condition, PageCondition::kDamaged);

    const TableInfo& lostOrders = Table(inspection, "sales.Orders");
    // Both lost pages of Orders fall in its first index, listed as pages[5] first and then
    // pages[6].
    ASSERT_EQ(lostOrders.LostPages(), 2);
    EXPECT_EQ(lostOrders.indexes[0].units[0].lost[0].page, orders.pages[5]);
    EXPECT_EQ(lostOrders.indexes[0].units[0].lost[0].condition, PageCondition::kForeign);
    EXPECT_EQ(lostOrders.indexes[0].units[0].lost[1].page, orders.pages[6]);
    EXPECT_EQ(lostOrders.indexes[0].units[0].lost[1].condition, PageCondition::kForeign);
    EXPECT_EQ(lostOrders.Pages(), 21); // lost pages still count among its pages
    EXPECT_TRUE(Table(inspection, "dbo.Empty").Whole());

    const auto lines = LostTablesLines(inspection);
    ASSERT_EQ(lines.size(), 3u);
    // The 15 pages are the 11 and 4 of Customers' two indexes, and each lost page is counted under
    // its own condition.
    EXPECT_EQ(lines[0], "Lost pages in dbo.Customers: 2 of 15 (zero 1, damaged 1); 91 rows recorded");
    EXPECT_EQ(lines[1], "Lost pages in sales.Orders: 2 of 21 (foreign 2); 830 rows recorded");
    // Empty, which is whole, gets no line of its own; the summary compares the tables that lost
    // pages with all three.
    EXPECT_EQ(lines[2], "2 of 3 tables lost pages.");
}

TEST(DatabaseInspection, PagesPastTheEndOfAShortFileAreMissing) {
    CatalogueLayout layout;
    auto pages = fixtures::BuildCataloguePages(ShopSpec(), &layout);
    const auto& orders = layout.tables.at("sales.Orders").at(1).pages;
    // Cuts the file so it ends just before the page held at position 15 of Orders' first index.
    // The test expects five pages from there on to be missing, and Customers to stay whole, so all
    // of its pages lie before the cut.
    pages.resize(static_cast<std::size_t>(orders[15]));
    const DatabaseInspection inspection = Inspect(pages);
    const auto& lost = Table(inspection, "sales.Orders").indexes[0].units[0].lost;
    ASSERT_EQ(lost.size(), 5u);
    EXPECT_EQ(lost.front().page, orders[15]);
    EXPECT_EQ(lost.front().condition, PageCondition::kMissing);
    EXPECT_TRUE(Table(inspection, "dbo.Customers").Whole());
}

TEST(DatabaseInspection, PagesWithoutVerificationCountAsUnverifiedNotLost) {
    CatalogueSpec spec = ShopSpec();
    // With no protection there is nothing to verify a page against, so Orders' 21 pages are
    // counted as unverified and the table stays whole.
    spec.protection = fixtures::Protection::kNone;
    const DatabaseInspection inspection = Inspect(fixtures::BuildCataloguePages(spec));
    const TableInfo& orders = Table(inspection, "sales.Orders");
    EXPECT_TRUE(orders.Whole());
    EXPECT_EQ(orders.indexes[0].units[0].unverifiedPages, 21);
}

// The command line refers to its inspect command for the problems; the window, which has none,
// lists them.
TEST(DatabaseInspection, CatalogueProblemsAreReferredToOrListed) {
    // Built by hand with no tables, so each case opens with the no-tables line and only the two
    // problems shape the rest.
    DatabaseInspection inspection;
    inspection.problems = {"dbo.Orders: no rowset is recorded for it: its rows and pages are unknown",
                           "the free-space page 1 is unreadable"};
    const struct {
        CatalogueProblems problems;
        std::vector<std::string> lines;
    } cases[] = {
        {CatalogueProblems::kReferToInspect,
         {"No user tables could be read.",
          "The catalogue could not be read in full: 2 problems (vorthal-cli inspect lists them)"}},
        {CatalogueProblems::kList,
         {"No user tables could be read.", "The catalogue could not be read in full: 2 problems:",
          "Could not read: dbo.Orders: no rowset is recorded for it: its rows and pages are unknown",
          "Could not read: the free-space page 1 is unreadable"}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(LostTablesLines(inspection, each.problems), each.lines);
    // Called without the mode, it gives the same lines as kReferToInspect.
    EXPECT_EQ(LostTablesLines(inspection), cases[0].lines); // the command line's, unless asked
}

TEST(DatabaseInspection, LinesOfARebuiltFileOnDisk) {
    const auto path = std::filesystem::temp_directory_path() / "vorthal-inspection-lines.mdf";
    auto pages = fixtures::BuildCataloguePages(ShopSpec());
    {
        // The block closes the stream, flushing the bytes to disk, before the file is read back.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const auto bytes = fixtures::JoinPages(pages);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(LostTablesLinesOfFile(path.string(), {}), std::vector<std::string>{"All 3 tables are whole."});
    std::filesystem::remove(path);
    // Once the file is gone, the failure comes back as a single line rather than as an exception.
    const auto missing = LostTablesLinesOfFile(path.string(), {});
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find("The tables could not be inspected: cannot open"), std::string::npos);
}

TEST(DatabaseInspection, ZeroPagesTheBuildCouldNotReadAreUnreadable) {
    CatalogueLayout layout;
    auto pages = fixtures::BuildCataloguePages(ShopSpec(), &layout);
    const std::int32_t page = layout.tables.at("sales.Orders").at(1).pages[2];
    pages[static_cast<std::size_t>(page)].fill(0);
    const auto file = fixtures::JoinPages(pages);
    MemoryPageSource source(file);
    // On its own, a zeroed page would be reported as zero; naming it in the second argument makes
    // the inspection report it as unreadable instead.
    const DatabaseInspection inspection = InspectDatabase(source, {page});
    const auto& lost = Table(inspection, "sales.Orders").indexes[0].units[0].lost;
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].condition, PageCondition::kUnreadable);
}

} // namespace
} // namespace vorthal
