#include "analysis/candidate_ranking.h"

#include <algorithm>
#include <string>

namespace vorthal {
namespace {

std::string LineOf(const PageOrderIndex& index, const JudgedCandidate& candidate) {
    return std::to_string(index[candidate.position].lineIndex);
}

// The votes by which one candidate must lead another to be taken in its place: a single
// page's log block can be shared by chance.
constexpr std::int32_t kLeadToPrefer = 2;

// What two candidates say about each other: whether they cover common pages with other
// contents, and the log block votes of each whole fragment (a fragment lies in one file, so
// every page of it speaks for all of it).
struct Comparison {
    bool overlap = false;
    bool contentsDiffer = false; // a page both could read carries another last change
    std::int32_t aVotes = 0;
    std::int32_t bVotes = 0;
};

Comparison Compare(const PageOrderIndex& index, const JudgedCandidate& a, const JudgedCandidate& b) {
    const std::int32_t aBegin = index[a.position].beginPage;
    const std::int32_t bBegin = index[b.position].beginPage;
    const std::int64_t from = std::max(aBegin, bBegin);
    const std::int64_t to = std::min(aBegin + static_cast<std::int64_t>(a.judgement.pages.size()),
                                     bBegin + static_cast<std::int64_t>(b.judgement.pages.size()));
    Comparison comparison{.overlap = from < to,
                          .contentsDiffer = false,
                          .aVotes = LogBlockVotes(a.judgement),
                          .bVotes = LogBlockVotes(b.judgement)};
    const LogSequenceNumber unknown{};
    for (std::int64_t page = from; page < to && !comparison.contentsDiffer; ++page) {
        const LogSequenceNumber& x = a.judgement.pages[static_cast<std::size_t>(page - aBegin)].change;
        const LogSequenceNumber& y = b.judgement.pages[static_cast<std::size_t>(page - bBegin)].change;
        comparison.contentsDiffer = x != unknown && y != unknown && x != y;
    }
    return comparison;
}

} // namespace

std::vector<std::size_t> PositionsOf(std::span<const JudgedCandidate> candidates) {
    std::vector<std::size_t> positions;
    positions.reserve(candidates.size());
    for (const JudgedCandidate& candidate : candidates)
        positions.push_back(candidate.position);
    return positions;
}

std::size_t PreferLogBlockEvidence(std::span<const JudgedCandidate> candidates, std::size_t specified,
                                   const PageOrderIndex& index, Observer& observer, LogPane pane) {
    std::size_t taken = specified;
    Comparison best;
    std::int32_t bestMargin = kLeadToPrefer - 1;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (c == specified)
            continue;
        const Comparison comparison = Compare(index, candidates[c], candidates[specified]);
        const std::int32_t margin = comparison.aVotes - comparison.bVotes;
        // With the same begin page, either one serves the pages needed next, and the one of this
        // database leads the chain on through its own fragments, where contents may differ later.
        const bool sameBegin =
            index[candidates[c].position].beginPage == index[candidates[specified].position].beginPage;
        if (!comparison.overlap || !(comparison.contentsDiffer || sameBegin) || comparison.aVotes <= 0 ||
            margin <= bestMargin)
            continue;
        taken = c;
        best = comparison;
        bestMargin = margin;
    }
    if (taken != specified)
        observer.AppendLog(pane, "取碎片号" + LineOf(index, candidates[taken]) + "(日志块证据" +
                                     std::to_string(best.aVotes) + "),不取碎片号" +
                                     LineOf(index, candidates[specified]) + "(" +
                                     std::to_string(best.bVotes) + ")");
    return taken;
}

void NoteUndecided(AnalysisState& state, const PageOrderIndex& index, Observer& observer, LogPane pane,
                   std::span<const JudgedCandidate> candidates, std::size_t taken) {
    const PageOrderEntry& chosen = index[candidates[taken].position];
    UndecidedChoice choice{.beginPage = chosen.beginPage,
                           .endPage = chosen.endPage,
                           .takenLine = static_cast<std::size_t>(chosen.lineIndex),
                           .otherLines = {}};
    std::string others;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (c == taken)
            continue;
        const Comparison comparison = Compare(index, candidates[c], candidates[taken]);
        if (!comparison.overlap || !comparison.contentsDiffer || comparison.aVotes != comparison.bVotes)
            continue;
        choice.otherLines.push_back(static_cast<std::size_t>(index[candidates[c].position].lineIndex));
        others += (others.empty() ? "" : ",") + LineOf(index, candidates[c]);
    }
    if (choice.otherLines.empty())
        return;
    observer.AppendLog(pane, "无法区分碎片号" + LineOf(index, candidates[taken]) + "与碎片号" + others +
                                 ",取碎片号" + LineOf(index, candidates[taken]));
    state.undecided.push_back(std::move(choice));
}

} // namespace vorthal
