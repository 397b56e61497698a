// A scan line that runs from one database into another through a page that fails verification:
// the chain takes it only up to that page where what follows is not the file's own, and takes
// it whole where nothing says so.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/chain_analysis.h"
#include "tests/analysis/chain_scenarios.h"

namespace vorthal {
namespace {

using fixtures::Page;
using fixtures::Protection;
using testing::ChainBench;
using testing::GapFile;

// Page `pageNumber` of another database: another object's page at the same number, its row
// holding other bytes.
Page OtherObjectPage(std::int32_t pageNumber) {
    Page page = fixtures::MakeDataPage({.pageNumber = pageNumber, .objectId = testing::kObjectE});
    for (std::size_t at = kSectorSize; at < kPageSize - kSectorSize; at += kSectorSize)
        page[at] = static_cast<std::uint8_t>(~page[at]);
    fixtures::ProtectPage(page, Protection::kChecksum);
    return page;
}

// The first half of `head`, the second of `tail`: sectors of two pages.
Page JointPage(const Page& head, const Page& tail) {
    Page joint = tail;
    std::copy(head.begin(), head.begin() + kPageSize / 2, joint.begin());
    return joint;
}

// The pages of the rows, in page order.
std::vector<std::pair<std::int32_t, std::int32_t>> RowPages(const AnalysisState& state) {
    std::vector<std::pair<std::int32_t, std::int32_t>> pages;
    for (const CombinationRow& row : state.combination.rows)
        pages.emplace_back(row.beginPage, row.endPage);
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Line 1 holds B's pages 40..119 of the GapFile, but for what each case puts from page 60 on.
// B's pages 61..119 lie at 30000 as well, as one more line, behind bytes that do not complete
// page 60: a line that begins on the next page cuts nothing by itself.
TEST(LineParts, TheChainTakesALineUpToWhereItRunsIntoAnotherDatabase) {
    const struct {
        const char* what;
        bool pageFails;  // page 60 holds sectors of B's page and of another database's
        bool otherAfter; // pages 61..119 are another database's
        std::vector<std::pair<std::int32_t, std::int32_t>> rows;
        bool cutSaid;
    } cases[] = {
        {"another database after a failing page: cut after it",
         true,
         true,
         {{0, 40}, {40, 61}, {61, 120}, {136, 256}},
         true},
        {"another database without a failing page: the line is rejected",
         false,
         true,
         {{0, 40}, {61, 120}, {136, 256}},
         false},
        {"a failing page, the file's own pages after it: taken whole",
         true,
         false,
         {{0, 40}, {40, 120}, {136, 256}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChainBench bench;
        GapFile file(Protection::kChecksum);
        file.PlaceAll(bench.image);
        const SectorNumber lineStart = GapFile::kStarts[1];
        const auto at = [&](std::int32_t page) { return lineStart + (page - 40) * kSectorsPerPage; };
        if (c.pageFails)
            bench.image.WritePage(at(60), JointPage(file.pages[60], OtherObjectPage(60)));
        if (c.otherAfter)
            for (std::int32_t p = 61; p < 120; ++p)
                bench.image.WritePage(at(p), OtherObjectPage(p));
        bench.image.AddFragment(file.pages, 61, 59, 30000);
        ASSERT_EQ(bench.Analyse(0), ChainOutcome::kCompleted);
        EXPECT_EQ(RowPages(bench.state), c.rows);
        const bool said = std::ranges::find(bench.Memo2(), "碎片号1自页面61起属于另一数据库,只取其前21页") !=
                          bench.Memo2().end();
        EXPECT_EQ(said, c.cutSaid);
        const std::vector<LinePart> leftToOthers =
            c.cutSaid ? std::vector<LinePart>{{1, 61, 120}} : std::vector<LinePart>{};
        EXPECT_EQ(bench.state.cutLines, leftToOthers);
    }
}

} // namespace
} // namespace vorthal
