/*
 * Forgets every result of an analysis and lets only one run write the page map at a time, through
 * an atomic flag that read-only runs check before they start.
 */
#include "analysis/analysis_state.h"

namespace vorthal {

void AnalysisState::Clear() {
    file = AnalysedFile{};
    states.Clear();
    pageMap.Reset(0);
    copies.Reset(0);
    combination.rows.clear();
    undecided.clear();
    undeterminedLines.clear();
    cutLines.clear();
    fittingLines.clear();
    explainedLines.clear();
    linkRejectedLines.clear();
    droppedLines.clear();
}

PageMapWriter::PageMapWriter(AnalysisState& state) : state_(state) {
    bool expected = false;
    // The flag is claimed only if it was false; a second writer leaves it set and sees Started()
    // false.
    started_ = state_.analysisRunning.compare_exchange_strong(expected, true);
}

PageMapWriter::~PageMapWriter() {
    // Only the run that claimed the flag releases it.
    if (started_) state_.analysisRunning.store(false);
}

bool RefusedWhileAnalysing(const AnalysisState& state, Observer& observer) {
    if (!state.analysisRunning.load()) return false;
    observer.ShowMessage(kDefaultMessageTitle, kAnalysisStillRunning);
    return true;
}

} // namespace vorthal
