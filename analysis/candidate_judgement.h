// The verdict on a candidate fragment: its pages read one by one and compared with what the
// page map expects at their page numbers (object ids, IAM pages) and, where the chain has
// learned it, with what tells this database from its copies (newest change, page links, log
// blocks). One reading of the pages serves both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/copy_evidence.h"
#include "analysis/page_map.h"
#include "scan/fragment_list.h"
#include "scan/page_order_index.h"

namespace vorthal {

struct CandidateJudgement {
    CandidateVerdict verdict = CandidateVerdict::kNoEvidence;
    MatchCounts counts;
    // Set when the copy evidence rejected the fragment, with the page it objected to.
    CopyConflict copyConflict = CopyConflict::kNone;
    std::int64_t conflictPage = -1;
    // Each page, in page order, up to a contradiction, when the copy evidence is used: its last
    // change (zero where the page could not be read) and the vote of its log block (see
    // CopyPageJudgement). The more votes, the likelier the fragment is of this database rather
    // than of a copy; different changes on the same page number tell two fragments' contents
    // apart.
    struct Page {
        LogSequenceNumber change;
        std::int8_t logBlockVote = 0;
    };
    std::vector<Page> pages;
    // Set when a page failed verification and a page after it contradicted the evidence: the
    // line runs on into another database there, and the fragment fits up to that page. The
    // number of its pages, from its first, that are this database's; 0: all of them.
    std::int64_t pagesOfThisDatabase = 0;
};

// The log block votes of all its pages.
std::int32_t LogBlockVotes(const CandidateJudgement& judgement);

// Compares the fragment's pages with the map and, when the sources carry it, the copy evidence;
// the comparison stops at the first contradiction. A contradiction after a page that fails
// verification, with pages before it that match, cuts the fragment after that page instead of
// rejecting it (CandidateJudgement::pagesOfThisDatabase). An unreadable page counts nowhere (it is
// logged and said as in BuildPageMap).
CandidateJudgement JudgeFragment(const PageMap& map, PageEvidenceSources sources, std::int64_t pages,
                                 std::int32_t beginPage, SectorNumber startSector);

// The judgement of the fragment at `position` of the index. A fragment that reaches past the
// file (or whose line cannot be read as numbers) is rejected without a read.
CandidateJudgement JudgeCandidate(const PageMap& map, PageEvidenceSources sources,
                                  const FragmentList& fragments, const PageOrderIndex& index,
                                  std::size_t position, std::int32_t sizePages);

} // namespace vorthal
