// The chain's links seen whole: a copy's fragment taken early teaches the copy's links, and the
// file's own fragment further on is rejected for contradicting them. Once the chain is complete,
// the links of the rest of the chain tell which of the two is the file's.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/chain_analysis.h"
#include "analysis/chain_link_check.h"
#include "analysis/second_search.h"
#include "base/bytes.h"
#include "tests/analysis/chain_scenarios.h"
#include "tests/fixtures/fragment_image.h"
#include "tests/fixtures/recording_observer.h"

namespace vorthal {
namespace {

using fixtures::Page;
using fixtures::Protection;
using testing::ChainBench;

void Relink(Page& page, std::int32_t previous, std::int32_t next) {
    StoreLE32(page.data() + 8, static_cast<std::uint32_t>(previous));
    StoreLE16(page.data() + 12, previous != 0 ? 1 : 0);
    StoreLE32(page.data() + 16, static_cast<std::uint32_t>(next));
    StoreLE16(page.data() + 20, next != 0 ? 1 : 0);
}

// The GapFile database (object B on pages 40..119) with B's pages chained in `order`.
std::vector<Page> CopyWithChainOrder(const std::vector<std::int32_t>& order) {
    std::vector<Page> pages = fixtures::BuildDatabasePages(testing::GapFileSpec(Protection::kChecksum));
    for (std::size_t k = 0; k < order.size(); ++k) {
        Page& page = pages[static_cast<std::size_t>(order[k])];
        Relink(page, k > 0 ? order[k - 1] : 0, k + 1 < order.size() ? order[k + 1] : 0);
        fixtures::ProtectPage(page, Protection::kChecksum);
    }
    return pages;
}

std::vector<std::int32_t> Run(std::int32_t first, std::int32_t end) {
    std::vector<std::int32_t> pages;
    for (std::int32_t p = first; p < end; ++p)
        pages.push_back(p);
    return pages;
}

std::vector<std::int32_t> Joined(std::initializer_list<std::vector<std::int32_t>> runs) {
    std::vector<std::int32_t> joined;
    for (const std::vector<std::int32_t>& run : runs)
        joined.insert(joined.end(), run.begin(), run.end());
    return joined;
}

bool Contains(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// The file's own copy chains B's pages 40..50, 100..104, 51..79, 105..109, 80..99, 110..119; a
// copy of the same database chains them in page order. Lines: 0 the file's [0,40) (first
// fragment), 1 the copy's [40,60) nearer on the disk than 2, the file's own [40,60), then the
// file's [60,100) (3) and [100,120) (4). Nothing tells lines 1 and 2 apart where they are
// judged, so the nearest (the copy's) is taken; line 3 agrees with it; line 4 says page 100
// follows page 50, where the copy's page 50 names 51, and is rejected. Line 4's links to
// line 3 (pages 79, 80, 99 name 105, 109, 110) confirm it, nothing but line 1 backs line 1's.
struct RelinkedCopies {
    std::vector<Page> own = CopyWithChainOrder(
        Joined({Run(40, 51), Run(100, 105), Run(51, 80), Run(105, 110), Run(80, 100), Run(110, 120)}));
    std::vector<Page> copy = CopyWithChainOrder(Run(40, 120));

    void Place(fixtures::FragmentImage& image) const {
        image.AddFragment(own, 0, 40, 10000, "C:\\Data\\fixture.mdf(2.50 MB)");
        image.AddFragment(copy, 40, 20, 10700);
        image.AddFragment(own, 40, 20, 30000);
        image.AddFragment(own, 60, 40, 32000);
        image.AddFragment(own, 100, 20, 34000);
    }
};

TEST(ChainLinkCheck, ACopysLineThatTheWholeChainContradictsIsLeftOutAndTheFileChainedAgain) {
    ChainBench bench;
    RelinkedCopies().Place(bench.image);
    ASSERT_EQ(bench.Analyse(0), ChainOutcome::kCompleted);
    EXPECT_EQ(bench.RowLines(), (std::vector<std::size_t>{0, 2, 3, 4}));
    EXPECT_EQ(bench.state.droppedLines,
              (std::vector<DroppedLine>{{.line = 1, .beginPage = 40, .endPage = 60, .witnessLine = 4}}));
    EXPECT_TRUE(Contains(bench.Memo2(), "排除碎片号4,页面100的链接与已组合页面不符"));
    EXPECT_TRUE(
        Contains(bench.Memo2(), "排除已组合的碎片号1,页面50的链接与碎片号4及其余已组合页面不符,重新组合"));
    EXPECT_TRUE(bench.state.undecided.empty())
        << "the choice between lines 1 and 2 was made again, on the links";

    // The second search starts from the chain as it now stands and never takes the line back.
    SecondSearch(bench.state, bench.Inputs());
    EXPECT_FALSE(bench.state.states.IsChained(1));
}

TEST(ChainLinkCheck, TheOperatorsChoicesStand) {
    ChainBench bench;
    testing::ScriptedChooser chooser;
    chooser.pickIndex = 0; // the candidates' first: the copy's line, as the nearest was
    bench.chooser = &chooser;
    RelinkedCopies().Place(bench.image);
    ASSERT_EQ(bench.Analyse(0), ChainOutcome::kCompleted);
    EXPECT_TRUE(bench.state.states.IsChained(1));

    // SEARCH MORE asks nobody, and still keeps the operator's chain.
    ChainInputs searchInputs = bench.Inputs();
    searchInputs.chooser = nullptr;
    SecondSearch(bench.state, searchInputs);
    EXPECT_TRUE(bench.state.states.IsChained(1));
    EXPECT_TRUE(bench.state.droppedLines.empty());
}

// FindContradictedLines on lines of a few linked pages (all may be allocated: the map is new).
// The witness, line 2, holds pages 20 and 21 of the chains 10 -> 20 -> 30 and 31 -> 21; the
// chained line 1 holds page 10, which names 11 as its next; line 4 (chained) holds page 30 and,
// where it confirms a second link, page 31; line 3 holds page 11, which names 10 as its previous.
TEST(ChainLinkCheck, AChainedLineIsContradictedOnlyWhereTheRestOfTheChainConfirmsTheWitness) {
    const struct {
        const char* what;
        std::int32_t line4Pages;
        bool line3Chained;
        std::size_t firstLine;
        bool contradicted;
    } cases[] = {
        {"confirmed at two links, line 1 backed by nothing", 2, false, 0, true},
        {"confirmed at one link only", 1, false, 0, false},
        {"line 1 backed by another chained line", 2, true, 0, false},
        {"line 1 is the first fragment", 2, false, 1, false},
    };
    const auto page = [](std::int32_t number, std::int32_t previous, std::int32_t next) {
        Page built =
            fixtures::MakeDataPage({.pageNumber = number, .previousPage = previous, .nextPage = next});
        fixtures::ProtectPage(built, Protection::kChecksum);
        return built;
    };
    std::vector<Page> pages(40, Page{});
    pages[0] = page(0, 0, 0);
    pages[10] = page(10, 9, 11);
    pages[11] = page(11, 10, 12);
    pages[20] = page(20, 10, 30);
    pages[21] = page(21, 31, 0);
    pages[30] = page(30, 20, 0);
    pages[31] = page(31, 0, 21);
    for (const auto& c : cases) {
        fixtures::FragmentImage image;
        image.AddFragment(pages, 0, 1, 1000);
        image.AddFragment(pages, 10, 1, 2000);
        image.AddFragment(pages, 20, 2, 3000);
        image.AddFragment(pages, 11, 1, 4000);
        image.AddFragment(pages, 30, c.line4Pages, 5000);
        fixtures::RecordingObserver observer;
        PageMap map;
        ASSERT_TRUE(map.Reset(40));
        std::vector<std::size_t> chained{0, 1, 4};
        if (c.line3Chained)
            chained = {0, 1, 3, 4};
        const std::vector<std::size_t> witnesses{2};
        const std::vector<ContradictedLine> found = FindContradictedLines(
            map, PageEvidenceSources{image, 16, observer}, image.fragments, chained, witnesses, c.firstLine);
        if (c.contradicted)
            EXPECT_EQ(found, (std::vector<ContradictedLine>{{.line = 1, .witnessLine = 2, .page = 10}}))
                << c.what;
        else
            EXPECT_TRUE(found.empty()) << c.what;
    }
}

} // namespace
} // namespace vorthal
