/*
 * Judges a candidate fragment by reading its pages in order and comparing each page header with
 * the page map and, when copy evidence is supplied, with that evidence too. The first
 * contradiction stops the reading. BeforeFailingPage keeps the judgement's state at the first page
 * that failed verification, so that CutAtFailingPage can roll back to it and end the fragment
 * there; without such a page, or without matches before it, the fragment is rejected.
 * JudgeCandidate refuses fragments that reach past the file before reading anything, and
 * MatchFragment runs the same judgement without copy evidence to get only the counts.
 */
#include "analysis/candidate_judgement.h"

#include <algorithm>
#include <optional>

#include "analysis/fragment_evidence.h"
#include "analysis/line_parts.h"

namespace vorthal {

namespace {

// What the judgement was, up to the first page that failed verification: the counts and pages
// the judgement had then.
struct BeforeFailingPage {
    std::int64_t index = -1; // of that page in the fragment; -1: none failed
    std::int32_t matches = 0;
    // The size of judgement.pages when the failing page was reached, before any entry of its own.
    std::size_t judgedPages = 0;
};

// A contradiction after a failing page, with matches before it: the fragment is this database's
// up to that page.
bool CutAtFailingPage(CandidateJudgement& judgement, const BeforeFailingPage& before) {
    // No failing page, or no match before it, leaves nothing of this database to keep, so the
    // caller rejects.
    if (before.index < 0 || before.matches == 0)
        return false;
    judgement.counts = {};
    judgement.counts.matches = before.matches;
    judgement.copyConflict = CopyConflict::kNone;
    judgement.conflictPage = -1;
    // Keeps the entries before the failing page plus the failing page's own entry. For example, a
    // page failing at index 5 with 5 entries before it, and a conflict at index 8, trims 8 entries
    // to 6; min only shrinks the vector, never grows it.
    judgement.pages.resize(std::min(judgement.pages.size(), before.judgedPages + 1));
    // Pages 0 through the failing index belong to this database: a failing page at index 5 gives
    // 6.
    judgement.pagesOfThisDatabase = before.index + 1;
    return true;
}

} // namespace

CandidateJudgement JudgeFragment(const PageMap& map, PageEvidenceSources sources, std::int64_t pages,
                                 std::int32_t beginPage, SectorNumber startSector) {
    CandidateJudgement judgement;
    BeforeFailingPage before;
    EvidencePageReader reader(sources.reader, sources.observer, sources.evidence, startSector, pages);
    for (std::int64_t i = 0; i < pages; ++i) {
        const std::optional<EvidencePage> read = reader.Read(i);
        if (!read) {
            // With copy evidence, an empty entry (no change, no vote) keeps the entries aligned
            // with page offsets, which the candidate ranking uses to compare pages at the same
            // page number.
            if (sources.copies != nullptr)
                judgement.pages.emplace_back();
            continue;
        }
        const std::int64_t pageNumber = beginPage + i;
        // A failing page that contradicts the evidence itself is not where this database's
        // pages end.
        const bool firstFailing = read->failsVerification && before.index < 0;
        // The snapshot is taken before this page adds a match or an entry, so a cut leaves out
        // whatever this page contributed except its own slot.
        if (firstFailing)
            before = {i, judgement.counts.matches, judgement.pages.size()};
        // Only header fields are judged, and torn bits never change the header.
        const PageHeader header = read->Header();
        const PageEvidence evidence = JudgePageAgainstMap(map, pageNumber, header);
        if (evidence == PageEvidence::kConflict) {
            judgement.counts.conflicts = 1;
            // Resetting to the default (index -1) makes CutAtFailingPage decline, so the verdict
            // below is kRejected.
            if (firstFailing)
                before = {};
            break;
        }
        if (evidence == PageEvidence::kMatch)
            ++judgement.counts.matches;
        if (sources.copies == nullptr)
            continue;
        // The last argument tells the copy evidence whether the map already has this page
        // allocated.
        const CopyPageJudgement copy =
            sources.copies->Judge(header, pageNumber, map.At(pageNumber).allocation != kPageFree);
        if (copy.conflict != CopyConflict::kNone) {
            judgement.copyConflict = copy.conflict;
            judgement.conflictPage = pageNumber;
            if (firstFailing)
                before = {};
            break;
        }
        // Entries are recorded only when the copy judgement passes, so pages holds nothing after a
        // copy conflict.
        judgement.pages.push_back({header.logSequenceNumber(), copy.logBlockVote});
    }
    const bool contradicted = judgement.counts.conflicts > 0 || judgement.copyConflict != CopyConflict::kNone;
    // A contradiction is rejected unless it could be cut. Otherwise, one match or more makes the
    // fragment fit, and a fragment that is readable but matches nothing, or is cut, gives
    // kNoEvidence only when no match is counted.
    if (contradicted && !CutAtFailingPage(judgement, before))
        judgement.verdict = CandidateVerdict::kRejected;
    else
        judgement.verdict =
            judgement.counts.matches > 0 ? CandidateVerdict::kFits : CandidateVerdict::kNoEvidence;
    return judgement;
}

std::int32_t LogBlockVotes(const CandidateJudgement& judgement) {
    std::int32_t votes = 0;
    for (const CandidateJudgement::Page& page : judgement.pages)
        votes += page.logBlockVote;
    return votes;
}

MatchCounts MatchFragment(const PageMap& map, PageEvidenceSources sources, std::int64_t pages,
                          std::int32_t beginPage, SectorNumber startSector) {
    // Without copy evidence only the map is consulted and pages stays empty; just the counts are
    // returned.
    sources.copies = nullptr;
    return JudgeFragment(map, sources, pages, beginPage, startSector).counts;
}

CandidateJudgement JudgeCandidate(const PageMap& map, PageEvidenceSources sources,
                                  const FragmentList& fragments, const PageOrderIndex& index,
                                  std::size_t position, std::int32_t sizePages) {
    const std::optional<FragmentNumbers> numbers = EntryFragment(fragments, index[position]);
    CandidateJudgement rejected;
    rejected.verdict = CandidateVerdict::kRejected;
    if (!numbers)
        return rejected;
    const std::int64_t pages = numbers->Pages();
    // The fragment must end inside the file: begin page 90 with 20 pages in a 100-page file
    // reaches 110, so it is rejected without a read.
    if (numbers->beginPage + pages > sizePages)
        return rejected;
    return JudgeFragment(map, sources, pages, numbers->beginPage, numbers->startSector);
}

CandidateVerdict ClassifyCandidate(const PageMap& map, PageEvidenceSources sources,
                                   const FragmentList& fragments, const PageOrderIndex& index,
                                   std::size_t position, std::int32_t sizePages) {
    return JudgeCandidate(map, sources, fragments, index, position, sizePages).verdict;
}

} // namespace vorthal
