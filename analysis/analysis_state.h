// Everything one analysis learns about the database file it rebuilds, kept from the analysis
// run for the second search, the missing-page check and the builder until the next run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/combination_list.h"
#include "analysis/copy_evidence.h"
#include "analysis/line_parts.h"
#include "analysis/page_map.h"
#include "base/observer.h"
#include "base/page_geometry.h"

namespace vorthal {

// The name given to a file whose first fragment is too short to hold page 32.
inline constexpr const char* kNoNameFileName = "c:\\noname.mdf";

struct AnalysedFile {
    std::string fileName;                 // from page 32, or kNoNameFileName
    std::int32_t sizePages = 0;           // from the file header page, at most what the source holds
    std::int32_t recordedSizePages = 0;   // as the file header page gives it
    std::int64_t selectedPages = 0;       // of the selected row; the first fragment may take fewer
    std::int64_t firstFragmentPages = 0;
    SectorNumber firstStartSector = 0;    // where the first fragment starts
    std::int32_t currentLine = -1;        // FragmentList index of the fragment chained last
    std::int32_t firstLine = -1;          // FragmentList index of the first fragment
    bool operatorChooses = false;         // the operator chose among fitting fragments
    // Page 32 ends the first fragment and held no name: a cluster boundary may have cut it, and
    // the second search reads it again, mended at the joint with the row that follows.
    bool nameCutAtFirstFragmentEnd = false;
};

// A place where several fragments with different contents fitted and nothing told them apart:
// one was taken (as the chain or the second search takes one) and the operator is told.
struct UndecidedChoice {
    std::int32_t beginPage = 0; // pages of the fragment taken
    std::int32_t endPage = 0;   // exclusive
    std::size_t takenLine = 0;
    std::vector<std::size_t> otherLines;

    bool operator==(const UndecidedChoice&) const = default;
};

// A chained line that the links of the whole chain contradicted: left out, and the file chained
// again without it.
struct DroppedLine {
    std::size_t line = 0;
    std::int32_t beginPage = 0;
    std::int32_t endPage = 0;    // exclusive
    std::size_t witnessLine = 0; // the line whose links the rest of the chain confirmed

    bool operator==(const DroppedLine&) const = default;
};

struct AnalysisState {
    AnalysedFile file;
    FragmentState states;
    PageMap pageMap;
    CopyEvidence copies;
    CombinationList combination;
    std::vector<UndecidedChoice> undecided;
    // Lines the second search took without evidence either way ("找到未确定碎片号").
    std::vector<std::size_t> undeterminedLines;
    // Lines judged to fit at some step, taken or not, with their log block votes when last
    // judged: the evidence says they are of this file.
    std::unordered_map<std::size_t, std::int32_t> fittingLines;
    // The rests of the lines this analysis took only up to where they run into another
    // database: fragments for the other database files on the disk.
    std::vector<LinePart> cutLines;
    // Lines of the current chain rejected because their links contradict the chained pages'.
    std::set<std::size_t> linkRejectedLines;
    // Lines left out of this analysis on the links of the whole chain.
    std::vector<DroppedLine> droppedLines;
    // Lines whose rejection by the copy evidence or another file's claim has been logged.
    std::unordered_set<std::size_t> explainedLines;
    // FragmentSortColumn: the header clicked last on the fragment list view or the combination
    // list view; both views sort by it.
    int fragmentSortColumn = 0;
    // True while a run writes the page map (an analysis or a second search). The check, the
    // second search and the builder refuse to start while it is set, so none of them ever reads
    // a page map or a chain that is half built.
    std::atomic<bool> analysisRunning{false};

    // Forgets every result, for a FragmentList that has been replaced: the states and rows name
    // lines of the old list.
    void Clear();
};

// The message a refused start shows (title "提示").
inline constexpr const char* kAnalysisStillRunning = "分析尚未结束";

// Held for the whole of a run that writes the page map. Started() is false when another such
// run holds it already; the run must then not start.
class PageMapWriter {
public:
    explicit PageMapWriter(AnalysisState& state);
    ~PageMapWriter();
    PageMapWriter(const PageMapWriter&) = delete;
    PageMapWriter& operator=(const PageMapWriter&) = delete;

    bool Started() const { return started_; }

private:
    AnalysisState& state_;
    bool started_;
};

// For the check and the builder, which only read: true (after the message "分析尚未结束",
// title "提示") when an analysis or a second search is still writing the page map.
bool RefusedWhileAnalysing(const AnalysisState& state, Observer& observer);

} // namespace vorthal
