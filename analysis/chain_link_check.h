// The chain's page links seen whole. The chain judges each candidate against the links of the
// pages chained before it, so a copy's fragment taken early (copies of one database fit the page
// map alike) teaches the copy's links, and the file's own fragments further on, which contradict
// them, are rejected. Once the chain is complete its links are all known: a chained line is
// contradicted when a line rejected on links disagrees with it, the rest of the chain confirms
// that line's links, and no other chained page backs the chained line's links where the two
// disagree. Such a line is the copy's, not the file's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/fragment_evidence.h"
#include "analysis/page_map.h"
#include "scan/fragment_list.h"

namespace vorthal {

struct ContradictedLine {
    std::size_t line = 0;        // the chained line
    std::size_t witnessLine = 0; // the rejected line whose links the rest of the chain confirms
    std::int64_t page = 0;       // a page of `line` whose links the witness contradicts

    bool operator==(const ContradictedLine&) const = default;
};

// The chained lines of `chained` that the links of a line of `witnesses` (lines rejected on
// links) contradict, each once, in the order of `chained`. Pages the map marks free and pages from
// one that fails its verification on are left out (their links are stale or another file's);
// `firstLine`, the file's first fragment, is never contradicted.
std::vector<ContradictedLine> FindContradictedLines(const PageMap& map, PageEvidenceSources sources,
                                                    const FragmentList& fragments,
                                                    std::span<const std::size_t> chained,
                                                    std::span<const std::size_t> witnesses,
                                                    std::size_t firstLine);

} // namespace vorthal
