// Copies of one database on one disk share page numbers, object ids and allocation pages: what
// tells their pages apart (the database's last checkpoint, page links, the log blocks of the
// pages chained) and how the chain and the second search use it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/chain_analysis.h"
#include "analysis/copy_evidence.h"
#include "analysis/second_search.h"
#include "tests/analysis/chain_scenarios.h"
#include "tests/fixtures/catalogue_builder.h"

namespace vorthal {
namespace {

using fixtures::Page;
using fixtures::Protection;
using testing::ChainBench;

constexpr LogSequenceNumber kCheckpoint{19, 186, 2};

Page LinkedPage(std::int32_t pageNumber, LogSequenceNumber change, std::int32_t previous = 0,
                std::int32_t next = 0) {
    Page page =
        fixtures::MakeDataPage({.pageNumber = pageNumber, .previousPage = previous, .nextPage = next});
    fixtures::SetLastChange(page, change);
    return page;
}

Page BootPage(LogSequenceNumber checkpoint) {
    Page page = fixtures::MakeBootPage(u"Shop", checkpoint);
    fixtures::SetLastChange(page, {19, 180, 1});
    return page;
}

// A page as the candidate judgement hands it over: its header.
PageHeader HeaderOf(const Page& page) {
    return PageHeader::At(page.data());
}

bool Contains(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(CopyEvidence, APageNewerThanTheLastCheckpointIsForeignWhereTheFileUsesIt) {
    const struct {
        LogSequenceNumber change;
        bool allocated;
        CopyConflict expected;
    } cases[] = {
        {{19, 186, 2}, true, CopyConflict::kNone},
        {{19, 186, 3}, true, CopyConflict::kNewerThanDatabase},
        {{20, 1, 1}, true, CopyConflict::kNewerThanDatabase},
        // A free page holds whatever lay on the disk before: any database's page may be there.
        {{20, 1, 1}, false, CopyConflict::kNone},
    };
    CopyEvidence evidence;
    evidence.Reset(64);
    EXPECT_EQ(evidence.Judge(HeaderOf(LinkedPage(40, {20, 1, 1})), 40, true).conflict, CopyConflict::kNone)
        << "no checkpoint known: no bound";
    evidence.Learn(EvidencePage::Of(BootPage(kCheckpoint)), 9, true);
    ASSERT_EQ(evidence.NewestChange(), kCheckpoint);
    for (const auto& c : cases)
        EXPECT_EQ(evidence.Judge(HeaderOf(LinkedPage(40, c.change)), 40, c.allocated).conflict, c.expected)
            << c.change.Text() << " allocated " << c.allocated;

    // A database that stopped without a checkpoint holds newer pages than it: the bound is off.
    evidence.Learn(EvidencePage::Of(LinkedPage(41, {19, 200, 1})), 41, true);
    EXPECT_EQ(evidence.NewestChange(), std::nullopt);
    EXPECT_EQ(evidence.Judge(HeaderOf(LinkedPage(40, {20, 1, 1})), 40, true).conflict, CopyConflict::kNone);
}

TEST(CopyEvidence, LinksMustAgreeWithThoseOfTheChainedPages) {
    const LogSequenceNumber change{19, 150, 1};
    const struct {
        const char* what;
        Page page;
        std::int32_t pageNumber;
        bool allocated;
        CopyConflict expected;
    } cases[] = {
        {"the chained page's next, pointing back", LinkedPage(51, change, 50, 52), 51, true,
         CopyConflict::kNone},
        {"the chained page's next, pointing elsewhere", LinkedPage(51, change, 60, 52), 51, true,
         CopyConflict::kLinks},
        {"a page before the first of its chain", LinkedPage(49, change, 0, 50), 49, true,
         CopyConflict::kLinks},
        {"a page nothing is known of", LinkedPage(53, change, 70, 0), 53, true, CopyConflict::kNone},
        {"a free page's stale links", LinkedPage(51, change, 60, 52), 51, false, CopyConflict::kNone},
    };
    CopyEvidence evidence;
    evidence.Reset(64);
    evidence.Learn(EvidencePage::Of(LinkedPage(50, change, 0, 51)), 50, true);
    for (const auto& c : cases)
        EXPECT_EQ(evidence.Judge(HeaderOf(c.page), c.pageNumber, c.allocated).conflict, c.expected) << c.what;
}

TEST(CopyEvidence, LogBlocksOfTheChainedPagesVoteUnlessAnotherDatabaseHasThemToo) {
    // Another database file whose first fragment holds pages changed in block 150.
    fixtures::FragmentImage other;
    const std::vector<Page> otherPages{LinkedPage(0, {19, 150, 4}), LinkedPage(1, {19, 150, 9})};
    other.AddFragment(otherPages, 0, 2, 5000);
    CopyEvidence evidence;
    evidence.Reset(64, FirstFragmentLogBlocks(other, 5000, 2, 2));
    evidence.Learn(EvidencePage::Of(LinkedPage(10, {19, 150, 1})), 10, true);
    evidence.Learn(EvidencePage::Of(LinkedPage(11, {19, 160, 1})), 11, true);

    const struct {
        LogSequenceNumber change;
        int vote;
    } cases[] = {{{19, 160, 7}, 1}, {{19, 150, 7}, 0}, {{19, 170, 1}, 0}, {{20, 160, 1}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(evidence.Judge(HeaderOf(LinkedPage(40, c.change)), 40, true).logBlockVote, c.vote)
            << c.change.Text();
}

// A page of another database: its row holds other bytes than the generated row of that number.
Page OtherDatabasePage(std::int32_t pageNumber, LogSequenceNumber change, std::int32_t previous = 0,
                       std::int32_t next = 0) {
    Page page = LinkedPage(pageNumber, change, previous, next);
    for (std::size_t at = kSectorSize; at < kPageSize - kSectorSize; at += kSectorSize)
        page[at] = static_cast<std::uint8_t>(~page[at]);
    return page;
}

// Two pages whose sectors were not written together: the first half of `first`, the rest of
// `second`.
Page JointPage(const Page& first, const Page& second) {
    Page joint = second;
    std::copy(first.begin(), first.begin() + kPageSize / 2, joint.begin());
    return joint;
}

TEST(CopyEvidence, AFragmentTeachesNothingPastAPageThatFailsVerification) {
    const LogSequenceNumber change{19, 150, 1};
    const LogSequenceNumber foreign{19, 160, 1};
    Page torn = LinkedPage(51, change, 50, 52);
    fixtures::ProtectPage(torn, Protection::kChecksum);
    torn = JointPage(torn, OtherDatabasePage(51, foreign, 50, 52));
    CopyEvidence evidence;
    evidence.Reset(64);
    evidence.BeginFragment();
    evidence.Learn(EvidencePage::Of(LinkedPage(50, change, 0, 51)), 50, true);
    evidence.Learn(EvidencePage::Of(torn), 51, true);
    evidence.Learn(EvidencePage::Of(LinkedPage(52, foreign, 51, 60)), 52, true);
    EXPECT_EQ(evidence.Judge(HeaderOf(LinkedPage(52, change, 51, 53)), 52, true).conflict, CopyConflict::kNone);
    EXPECT_EQ(evidence.Judge(HeaderOf(LinkedPage(40, foreign)), 40, true).logBlockVote, 0);
    EXPECT_EQ(evidence.Judge(HeaderOf(LinkedPage(40, change)), 40, true).logBlockVote, 1);

    evidence.BeginFragment();
    evidence.Learn(EvidencePage::Of(LinkedPage(60, foreign, 52, 0)), 60, true);
    EXPECT_EQ(evidence.Judge(HeaderOf(LinkedPage(60, change, 59, 0)), 60, true).conflict, CopyConflict::kLinks)
        << "the next fragment teaches again";

    fixtures::FragmentImage image;
    const std::vector<Page> pages{LinkedPage(0, change), torn, LinkedPage(2, foreign)};
    image.AddFragment(pages, 0, 3, 5000);
    EXPECT_EQ(FirstFragmentLogBlocks(image, 5000, 3, 3), (LogBlockSet{(std::uint64_t{19} << 32) | 150}));
}

// A file of the GapFile layout with its boot page at page 9 (object A moved to pages 10..23),
// the first 40 pages last changed at `headChange`, all others at `change`.
std::vector<Page> CopyOfDatabase(LogSequenceNumber headChange, LogSequenceNumber change,
                                 LogSequenceNumber checkpoint) {
    fixtures::DatabaseSpec spec = testing::GapFileSpec(Protection::kChecksum);
    spec.objects[0].firstPage = 10;
    spec.objects[0].pageCount = 14;
    std::vector<Page> pages = fixtures::BuildDatabasePages(spec);
    pages[9] = fixtures::MakeBootPage(u"Shop", checkpoint);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (std::all_of(pages[p].begin(), pages[p].end(), [](std::uint8_t b) { return b == 0; }))
            continue;
        fixtures::SetLastChange(pages[p], p < 40 ? headChange : change);
        fixtures::ProtectPage(pages[p], Protection::kChecksum);
    }
    return pages;
}

// Copy A at the GapFile places (lines 0 to 4, first fragment at sector 10000); copy B's pages
// 40..119 at 10700 (line 5), nearer to A's first fragment than A's own (12000): the nearest
// rule alone takes B's. What A's analysis takes for pages 40..119, and what it says.
TEST(CopyChoice, TheChainTakesItsOwnCopyOnEvidenceAndSaysWhenNothingDecides) {
    const LogSequenceNumber aHead{19, 150, 1};
    const struct {
        const char* what;
        LogSequenceNumber aChange;
        LogSequenceNumber bChange;
        std::size_t taken;
        std::string said;
        bool undecided;
    } cases[] = {
        {"B restored later: its pages are newer than A's checkpoint",
         aHead,
         {19, 300, 1},
         1,
         "排除碎片号5,页面40晚于数据库检查点(19:186:2)",
         false},
        {"B older: A's pages were changed in the log blocks of A's chained pages",
         aHead,
         {19, 120, 1},
         1,
         "取碎片号1(日志块证据80),不取碎片号5(0)",
         false},
        {"neither copy's changes are known to the chain",
         {19, 170, 1},
         {19, 120, 1},
         5,
         "无法区分碎片号5与碎片号1,取碎片号5",
         true},
    };
    for (const auto& c : cases) {
        ChainBench bench;
        const std::vector<Page> a = CopyOfDatabase(aHead, c.aChange, kCheckpoint);
        const std::vector<Page> b = CopyOfDatabase({19, 110, 1}, c.bChange, {19, 400, 1});
        for (std::size_t f = 0; f < 5; ++f)
            bench.image.AddFragment(a, testing::GapFile::kBegins[f],
                                    testing::GapFile::kBegins[f + 1] - testing::GapFile::kBegins[f],
                                    testing::GapFile::kStarts[f]);
        ASSERT_EQ(bench.image.AddFragment(b, 40, 80, 10700), 5u);
        ASSERT_EQ(bench.Analyse(0), ChainOutcome::kCompleted) << c.what;
        EXPECT_TRUE(bench.state.states.IsChained(c.taken)) << c.what;
        EXPECT_FALSE(bench.state.states.IsChained(c.taken == 1 ? 5 : 1)) << c.what;
        EXPECT_TRUE(Contains(bench.Memo2(), c.said)) << c.what;
        if (c.undecided)
            EXPECT_EQ(bench.state.undecided,
                      (std::vector<UndecidedChoice>{
                          {.beginPage = 40, .endPage = 120, .takenLine = 5, .otherLines = {1}}}));
        else
            EXPECT_TRUE(bench.state.undecided.empty()) << c.what;
    }
}

// Database A's first line runs on into another database's pages 17..39 (their run follows A's
// on the disk and continues its page numbers; page 16 holds sectors of both, page 32 the other
// database's name). The foreign
// page 23 links to page 45, A's own line [40,120) says page 45 follows page 44: the foreign
// links must not cost A its own fragment.
TEST(CopyChoice, AFirstLineThatRunsIntoAnotherDatabaseTeachesOnlyUpToTheirJoint) {
    const LogSequenceNumber aChange{19, 150, 1};
    const LogSequenceNumber otherChange{17, 40, 1};
    const std::vector<Page> a = CopyOfDatabase(aChange, aChange, kCheckpoint);
    ChainBench bench;
    for (std::int32_t p = 0; p < 16; ++p)
        bench.image.WritePage(10000 + p * kSectorsPerPage, a[static_cast<std::size_t>(p)]);
    bench.image.WritePage(10000 + 16 * kSectorsPerPage, JointPage(a[16], OtherDatabasePage(16, otherChange)));
    for (std::int32_t p = 17; p < 40; ++p)
        bench.image.WritePage(10000 + p * kSectorsPerPage,
                              p == fixtures::kFileNamePage
                                  ? fixtures::MakeFileNamePage(u"C:\\Data\\other.mdf", u"other")
                                  : OtherDatabasePage(p, otherChange, p - 1, p == 23 ? 45 : p + 1));
    bench.image.RecordLine(10000, 40, 0);
    for (std::size_t f = 1; f < 5; ++f)
        bench.image.AddFragment(a, testing::GapFile::kBegins[f],
                                testing::GapFile::kBegins[f + 1] - testing::GapFile::kBegins[f],
                                testing::GapFile::kStarts[f]);
    ASSERT_EQ(bench.Analyse(0), ChainOutcome::kCompleted);
    EXPECT_TRUE(bench.state.states.IsChained(1));
    EXPECT_FALSE(Contains(bench.Memo2(), "排除碎片号1,页面45的链接与已组合页面不符"));
}

// Two unrelated databases with equal page numbers: a line that fits the other file on evidence
// is not taken without evidence of this file's own, and a line whose evidence speaks for the
// other file is no candidate at all.
TEST(CopyChoice, LinesOfAnotherDatabaseFileAreLeftToIt) {
    ChainBench bench;
    testing::GapFile(Protection::kChecksum).PlaceAll(bench.image);
    bench.image.BuildIndex();
    OtherDatabaseFiles others;
    others.fitsOther.assign(5, 0);
    others.strongerOther.assign(5, 0);
    others.fitsOther[4] = 2;     // free pages 256..319: no evidence in this file
    others.strongerOther[3] = 3; // E's and F's pages
    ChainInputs inputs = bench.Inputs();
    inputs.others = &others;
    const FragmentNumbers& first = *bench.image.fragments.Numbers(0);
    ASSERT_EQ(AnalyseChain(bench.state, inputs, SelectedFile{first.startSector, first.sizeKb}),
              ChainOutcome::kCompleted);
    EXPECT_EQ(bench.RowLines(), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(Contains(bench.Memo2(), "排除碎片号3,属于数据库文件3"));

    // C's pages (line 2) have no evidence now that E's IAM page is not read: taken undetermined.
    SecondSearch(bench.state, inputs);
    EXPECT_EQ(bench.RowLines(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(Contains(bench.Memo3(), "排除碎片号4,属于数据库文件2"));
    EXPECT_FALSE(bench.state.states.IsChained(4));
}

} // namespace
} // namespace vorthal
