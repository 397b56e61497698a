// The second search: the chain analysis takes the first fitting fragment at or after the page
// it needs, so the chain can keep gaps. This search looks into every gap of the combination
// list for fragments that lie wholly inside it, fitting ones first and then ones without
// evidence either way, pass after pass until a pass finds nothing; then it reads the file name
// from page 32 when the first fragment was too short to hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/chain_analysis.h"
#include "scan/page_order_index.h"

namespace vorthal {

// The positions of the index, ascending, whose fragment lies wholly inside [gapBegin, gapEnd):
// begin page at least gapBegin and end page at most gapEnd, whatever the state of its line. A
// line whose end page is not above its begin page holds no page and is never a candidate.
std::vector<std::size_t> CollectGapCandidates(const PageOrderIndex& index, std::int32_t gapBegin, std::int32_t gapEnd);

enum class SecondSearchEnd {
    kCompleted,      // passes until one found nothing, and the name step
    kBusy,           // another run writes the page map; nothing done
    kNoFirstPageRow, // the list is empty or does not begin with page 0; nothing searched
    kRowsOverlap,    // "error": rows overlap, or the last one reaches past the file size
    kReadFailed,     // the prefix of the row behind a split page 32 could not be read
    kRechainFailed,  // lines the whole chain's links contradict were left out, and chaining
                     // the file again without them failed
};

struct SecondSearchResult {
    SecondSearchEnd end = SecondSearchEnd::kCompleted;
    std::int32_t passes = 0;
    std::int64_t found = 0;  // fragments added over all passes
    std::string failedRead;  // kReadFailed: what could not be read
};

// SecondSearch (SEARCH MORE). The combination list is sorted by begin page at the start of
// each pass and at a normal end; the buttons stay disabled after an early end.
SecondSearchResult SecondSearch(AnalysisState& state, const ChainInputs& inputs);

} // namespace vorthal
