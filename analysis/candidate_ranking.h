// Choosing among fragments that fit the same pages. Where another candidate holds other
// versions of the pages of the specified choice (the first, or the nearest on the disk) and more
// of its pages were last changed in log blocks of this database alone, it is the one of this
// database and is taken instead. Where nothing tells fragments with different contents apart,
// the choice is said, not hidden.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/candidate_judgement.h"
#include "base/observer.h"
#include "scan/page_order_index.h"

namespace vorthal {

struct JudgedCandidate {
    std::size_t position = 0; // in the PageOrderIndex
    CandidateJudgement judgement;
};

std::vector<std::size_t> PositionsOf(std::span<const JudgedCandidate> candidates);

// The candidate to take (an index into `candidates`) in place of `specified`: the one that
// overlaps it, holds other versions of the pages both cover or begins on the same page, and
// leads it by the most log block votes (see CopyPageJudgement) over its whole fragment, by two
// at least; `specified` when none does. A change is said in `pane`:
// "取碎片号40(日志块证据12),不取碎片号12(3)".
std::size_t PreferLogBlockEvidence(std::span<const JudgedCandidate> candidates, std::size_t specified,
                                   const PageOrderIndex& index, Observer& observer, LogPane pane);

// When another candidate that overlaps the one taken holds other versions of the pages both
// cover and has as many log block votes, the choice is recorded in `state.undecided` and said
// in `pane`: "无法区分碎片号12与碎片号40,取碎片号12".
void NoteUndecided(AnalysisState& state, const PageOrderIndex& index, Observer& observer, LogPane pane,
                   std::span<const JudgedCandidate> candidates, std::size_t taken);

} // namespace vorthal
