// Where a scan line runs from one database into another. The scan records pages that lie one
// after the other with consecutive page numbers as one line. Where one database's pages end at a
// cluster boundary and the next cluster holds another database's pages that continue the page
// numbers (every primary file is file 1), the line runs on into them, and the page where the two
// meet holds sectors of both and fails its verification. A database file takes such a line only
// up to that page when what follows it is not its own; the rest of the line is then a fragment
// of its own for the other database files on the disk. The scan's lines stay as recorded: the
// parts live in the analysis only.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "analysis/candidate_judgement.h"
#include "analysis/page_map.h"
#include "analysis/split_page_repair.h"
#include "scan/fragment_list.h"
#include "scan/page_order_index.h"

namespace vorthal {

// Pages [beginPage, endPage) of line `line`.
struct LinePart {
    std::size_t line = 0;
    std::int32_t beginPage = 0;
    std::int32_t endPage = 0; // exclusive

    auto operator<=>(const LinePart&) const = default;
};

// Pages [beginPage, endPage) of a line, as the numbers of a fragment of their own.
FragmentNumbers PartOfLine(const FragmentNumbers& line, std::int32_t beginPage, std::int32_t endPage);

// The fragment an entry of the index stands for: its line, or the part of the line the entry
// covers. Nothing when the line's numbers cannot be read or the entry's pages are not the line's.
std::optional<FragmentNumbers> EntryFragment(const FragmentList& fragments, const PageOrderEntry& entry);

// The index with each part as an entry of its own, after the entries that begin on its page.
PageOrderIndex IndexWithParts(const PageOrderIndex& index, std::span<const LinePart> parts);

// What the decision reads: the index to find where the database's pages go on, the cluster
// grids a page can be split on, and the pages through the evidence routines' sources.
struct LineChangeInputs {
    const FragmentList& fragments;
    const PageOrderIndex& index;
    const SplitGrids& splitGrids;
    PageEvidenceSources sources;
};

// The pages of `fragment` (all of line `line`, or a part of it) that the database under analysis
// takes, counted from its first: all of them, unless a page before its last fails verification
// and what follows that page is not this database's:
// - the candidate judgement (`judged`, when the fragment was judged as a candidate) met a
//   contradiction of this database's evidence after the page, and took the pages up to it;
// - or another fragment begins on the next page, and the sectors in front of it complete the
//   page into a version its checksum or torn bits confirm: this database's pages go on there.
// Where nothing decides, all of them, as before.
std::int64_t PagesOfThisDatabase(const LineChangeInputs& inputs, std::size_t line,
                                 const FragmentNumbers& fragment, const CandidateJudgement* judged);

} // namespace vorthal
