// Files whose catalogue pages are lost or damaged: what can be read is still read, what could
// not is said, and nothing is read outside a page (the sanitizer build runs these).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/bytes.h"
#include "inspection/database_inspection.h"
#include "tests/fixtures/catalogue_builder.h"

namespace vorthal {
namespace {

using fixtures::CatalogueLayout;
using fixtures::CatalogueSpec;
using fixtures::Page;

// Four tables, spread over two objects pages so that a chain of more than one page can be broken.
CatalogueSpec TwoPageCatalogueSpec() {
    CatalogueSpec spec;
    spec.objectPages = 2; // Customers and Invoices on page 18, Orders and Returns on page 22
    spec.tables = {{"dbo", "Customers", 1001, 91, 10, 3},
                   {"dbo", "Invoices", 1002, 12, 2, 0},
                   {"sales", "Orders", 1003, 830, 20, 0},
                   {"sales", "Returns", 1004, 4, 1, 0}};
    return spec;
}

// Each case damages freshly built pages, then gives the tables still expected (in order), the ones
// of those expected not whole, and a piece of text one reported problem must contain.
struct DamageCase {
    std::string name;
    std::function<void(std::vector<Page>&, const CatalogueLayout&, const CatalogueSpec&)> damage;
    std::string problem;               // part of one of the problems reported
    std::vector<std::string> tables;   // "schema.name" of the tables read, in order
    std::vector<std::string> notWhole; // of those, the ones not whole
    // Only the zeroed boot page case sets this to false.
    bool bootKnown = true;
};

// The page number is the index into the vector, page 0 first.
Page& At(std::vector<Page>& pages, std::int32_t page) {
    return pages[static_cast<std::size_t>(page)];
}

// Makes a changed page pass its check again, so the reader reaches the changed contents. The
// indexes case skips this and is reported as failing verification instead.
void Reprotect(std::vector<Page>& pages, std::int32_t page, const CatalogueSpec& spec) {
    fixtures::ReprotectPage(At(pages, page), spec);
}

// The order the reader is expected to list tables in when nothing is lost.
const std::vector<std::string> kAllTables{"dbo.Customers", "dbo.Invoices", "sales.Orders", "sales.Returns"};

std::vector<DamageCase> DamageCases() {
    return {
        {"boot page zero",
         [](auto& pages, auto&, auto&) { At(pages, 9).fill(0); },
         "page 9 is not a readable boot page",
         kAllTables,
         {},
         false},
        {"first objects page zero",
         [](auto& pages, auto& layout, auto&) { At(pages, layout.objectPages[0]).fill(0); },
         "objects: its page chain breaks off at page 18; 1 more page(s)",
         {"sales.Orders", "sales.Returns"},
         {}},
        {"objects chain loops",
         [](auto& pages, auto& layout, auto& spec) {
             // Points the second objects page's next-page field at the first page, so following
             // the chain returns to page 18.
             StoreLE32(At(pages, layout.objectPages[1]).data() + 16,
                       static_cast<std::uint32_t>(layout.objectPages[0]));
             StoreLE16(At(pages, layout.objectPages[1]).data() + 20, 1);
             Reprotect(pages, layout.objectPages[1], spec);
         },
         "objects: its page chain loops at page 18",
         kAllTables,
         {}},
        {"objects chain leads out of the file",
         [](auto& pages, auto& layout, auto& spec) {
             // Points the first objects page's next page far past the pages built. All four tables
             // are still expected.
             StoreLE32(At(pages, layout.objectPages[0]).data() + 16, 0x7FFFFFF0u);
             Reprotect(pages, layout.objectPages[0], spec);
         },
         "objects: its page chain leads out of the file",
         kAllTables,
         {}},
        {"objects record with a column ending before it starts",
         [](auto& pages, auto&, auto& spec) {
             // The 16-bit slot in the page's last two bytes gives the offset of the first record
             // on page 18.
             Page& page = At(pages, 18);
             const std::size_t record = LoadLE16(page.data() + 8190);
             // The offset is taken from the record's own field at +2 plus 6 more bytes. Writing 3
             // there makes a column end before it starts, and only Customers, the record in that
             // slot, is expected to be lost.
             const std::size_t varEnds = record + LoadLE16(page.data() + record + 2) + 2 + 2 + 2;
             StoreLE16(page.data() + varEnds, 3);
             Reprotect(pages, 18, spec);
         },
         "objects: 1 record(s) on page 18 could not be read",
         {"dbo.Invoices", "sales.Orders", "sales.Returns"},
         {}},
        {"rowsets slot pointing past the page",
         [](auto& pages, auto&, auto& spec) {
             // The first slot of rowsets page 17 is set to 8180, near the end of the page. One
             // record is then unreadable, and Customers is read but not whole.
             StoreLE16(At(pages, fixtures::kRowsetsPage).data() + 8190, 8180);
             Reprotect(pages, fixtures::kRowsetsPage, spec);
         },
         "rowsets: 1 record(s) on page 17 could not be read",
         kAllTables,
         {"dbo.Customers"}},
        {"allocation units page zero",
         [](auto& pages, auto&, auto&) { At(pages, fixtures::kAllocationUnitsPage).fill(0); },
         "allocation units: its page chain breaks off at page 16", kAllTables, kAllTables},
        {"schemas page zero",
         [](auto& pages, auto&, auto&) { At(pages, fixtures::kSchemasPage).fill(0); },
         "schemas: its page chain breaks off",
         {"schema 1.Customers", "schema 1.Invoices", "schema 5.Orders", "schema 5.Returns"},
         {}},
        {"allocation map of Orders zero",
         [](auto& pages, auto& layout, auto&) {
             // Zeroes the map page of the second entry listed for Orders. Only Orders loses
             // completeness.
             At(pages, layout.tables.at("sales.Orders").at(1).iamPage).fill(0);
         },
         "sales.Orders (index PK_Orders, in-row data): its allocation map breaks off",
         kAllTables,
         {"sales.Orders"}},
        {"free-space page zero",
         [](auto& pages, auto&, auto&) { At(pages, 1).fill(0); },
         "the free-space page 1 is not a free-space page",
         kAllTables,
         {}},
        {"indexes page damaged",
         [](auto& pages, auto&, auto&) { At(pages, fixtures::kIndexesPage)[5000] ^= 0xFF; },
         "indexes: page 19 fails its page verification",
         kAllTables,
         {}},
    };
}

// Pages are rebuilt for each case, so damage from one case never carries into the next.
TEST(DamagedCatalogue, WhatCanBeReadIsReadAndTheRestIsSaid) {
    const CatalogueSpec spec = TwoPageCatalogueSpec();
    for (const auto& damage : DamageCases()) {
        SCOPED_TRACE(damage.name);
        CatalogueLayout layout;
        auto pages = fixtures::BuildCataloguePages(spec, &layout);
        damage.damage(pages, layout, spec);
        const auto file = fixtures::JoinPages(pages);
        MemoryPageSource source(file);
        const DatabaseInspection inspection = InspectDatabase(source);

        EXPECT_EQ(inspection.boot.has_value(), damage.bootKnown);
        std::vector<std::string> tables, notWhole;
        for (const auto& table : inspection.tables) {
            tables.push_back(table.schema + "." + table.name);
            // A table whose parts could not all be read is still listed and is counted in
            // notWhole.
            if (!table.Whole())
                notWhole.push_back(tables.back());
        }
        EXPECT_EQ(tables, damage.tables);
        EXPECT_EQ(notWhole, damage.notWhole);
        // All problems are joined line by line and searched for the expected text. The whole list
        // is printed on failure.
        std::string all;
        for (const auto& problem : inspection.problems)
            all += problem + "\n";
        EXPECT_NE(all.find(damage.problem), std::string::npos) << all;
    }
}

// Every byte of the header, the records (up to the boot page's last field read) and the slot
// array of every catalogue page changed in turn on a small file: the reader never reads outside
// a page and never stops with an exception (the sanitizer build checks the reads).
TEST(DamagedCatalogue, SurvivesEveryByteOfTheCataloguePagesChanged) {
    CatalogueSpec spec;
    // With protection off, a changed byte reaches the parsing code instead of stopping at the page
    // check.
    spec.protection = fixtures::Protection::kNone; // changed bytes are read, not refused
    spec.tables = {{"dbo", "T", 1001, 1, 1, 0}};
    const auto pristine = fixtures::BuildCataloguePages(spec);
    // Each listed page is changed in turn, one byte at a time, while the other pages stay
    // pristine.
    for (const std::int32_t page : {9, 16, 17, 18, 19, 20}) {
        const Page& original = pristine[static_cast<std::size_t>(page)];
        // Records run to the 16-bit value at offset 30, capped at 96 + 530 = 626.
        const std::size_t recordsEnd = std::min<std::size_t>(LoadLE16(original.data() + 30), 96 + 530);
        // Slots are 2 bytes each at the end of the page. With 3 slots, the slot array starts at
        // kPageSize - 6.
        const std::size_t slotsStart = kPageSize - 2u * LoadLE16(original.data() + 22);
        for (std::size_t offset = 0; offset < kPageSize;
             offset = offset + 1 == recordsEnd ? slotsStart : offset + 1) {
            // Starts from a fresh copy each time, so exactly one byte differs from the pristine
            // file.
            auto pages = pristine;
            // XOR with 0xA5 always changes the byte and flips four of its bits.
            At(pages, page)[offset] ^= 0xA5;
            const auto file = fixtures::JoinPages(pages);
            MemoryPageSource source(file);
            EXPECT_NO_THROW(InspectDatabase(source)) << "page " << page << " offset " << offset;
        }
    }
}

} // namespace
} // namespace vorthal
