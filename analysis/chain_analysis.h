// The chain analysis: from the fragment that starts a database file, the file's size and name,
// the evidence of its allocation pages, and then, in the order of their begin pages, every
// fragment that the evidence says continues the file. Several fragments that fit at the same
// step are resolved by the nearest on the disk (automatic mode) or by asking the operator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/candidate_judgement.h"
#include "analysis/fragment_evidence.h"
#include "analysis/line_parts.h"
#include "analysis/split_page_repair.h"
#include "base/observer.h"
#include "catalogue/fragment_reader.h"
#include "scan/fragment_list.h"
#include "scan/page_order_index.h"

namespace vorthal {

// The operator's choice among several fitting fragments (the successor choice dialog).
class SuccessorChooser {
public:
    virtual ~SuccessorChooser() = default;
    // AskSuccessor: `candidates` are positions in the PageOrderIndex, in candidate order;
    // `currentLine` the FragmentList index of the fragment chained last. The chosen position, or
    // nothing when the operator cancelled (or anything failed).
    virtual std::optional<std::size_t> AskSuccessor(std::span<const std::size_t> candidates, std::int32_t currentLine) = 0;
    // True for a chooser that decides on evidence of its own (file-system records) and asks
    // nobody: where it answers nothing, automatic mode's rules choose.
    virtual bool Automatic() const { return false; }
};

// What the other database files found on the disk tell the analysis of one of them. Captions
// are row numbers in the database file list; 0 stands for none.
struct OtherDatabaseFiles {
    // Per FragmentList line, another file that the line fits on evidence. The second search
    // takes no such line without evidence of its own: the file has none, the other file has.
    std::vector<std::int32_t> fitsOther;
    // Per FragmentList line, another file whose evidence for the line is stronger than this
    // one's: its log blocks are that file's. Such a line is no candidate.
    std::vector<std::int32_t> strongerOther;
    // The log blocks of the pages of their first fragments.
    LogBlockSet logBlocks;
    // The rests of the lines they took only up to where the lines run into another database:
    // fragments of their own here (see analysis/line_parts.h).
    std::vector<LinePart> cutLines;
};

struct ChainInputs {
    const FragmentList& fragments;
    const PageOrderIndex& index;
    FragmentSectorReader& reader;
    std::int64_t sectorsPerCluster = 0;
    Observer& observer;
    // Nullptr: automatic mode ("自动模式" ticked), the nearest fragment on the disk is taken and
    // nobody is asked.
    SuccessorChooser* chooser = nullptr;
    // Where cluster boundaries can cut page 32 for the second search's name step; nullptr: the
    // step of sectorsPerCluster.
    const SplitGrids* splitGrids = nullptr;
    // Nullptr when nothing is known of the other database files on the disk.
    const OtherDatabaseFiles* others = nullptr;
    // The pages that earlier steps read, for the next steps to find; nullptr: the analysis and
    // the second search each keep their own while they run.
    EvidenceCache* evidence = nullptr;
};

// What the analysis takes from the selected row of the database file list.
struct SelectedFile {
    SectorNumber startSector = 0;
    std::int64_t sizeKb = 0;
};

enum class ChainOutcome {
    kCompleted,      // the combination list was refilled
    kNoRowSelected,  // nothing done
    kBusy,           // another run writes the page map; nothing done
    kFailed,         // a read or an interpretation failed; its message was given
    kCancelled,      // the operator cancelled a choice ("用户终止")
};

// AnalyseChain for the selected row (none: nothing happens).
ChainOutcome AnalyseChain(AnalysisState& state, const ChainInputs& inputs, std::optional<SelectedFile> selected);

// The search step of AnalyseChain, once the first fragment's evidence is in the page map and
// state.file.currentLine names it: kCompleted, kFailed or kCancelled. The gauge shows the share of
// the file's pages chained so far, and 100 once the search has completed.
ChainOutcome SequentialSearch(AnalysisState& state, const ChainInputs& inputs);

// The chain checked whole (chain_link_check.h) when automatic mode made it: the chained lines
// that its links contradict are left out for the rest of the analysis (state.droppedLines, said
// in `pane`) and the file is chained again from its first fragment without them, without the
// gauge, and checked again. `rechained` tells whether it was. kCompleted when nothing was
// contradicted or the operator chose; otherwise the outcome of the last chaining. Only for a run
// that writes the page map (PageMapWriter).
ChainOutcome RecheckChain(AnalysisState& state, const ChainInputs& inputs, LogPane pane, bool& rechained);

// The judgement of the candidate at `position` against the page map and the copy evidence of
// `state`; a line that another file has stronger evidence for is rejected unread. A rejection
// that the page map alone would not make is explained in `pane` ("排除碎片号..."), once per
// line and analysis.
CandidateJudgement JudgeChainCandidate(AnalysisState& state, const ChainInputs& inputs, std::size_t position,
                                       LogPane pane);

// Chains `fragment` (line `line`, or a part of it; `judged`: its judgement as a candidate) up to
// where it runs into another database (PagesOfThisDatabase), says where it cut ("碎片号12自页面26
// 起属于另一数据库,只取其前26页" in `pane`), leaves the rest to the other database files
// (state.cutLines) and learns the evidence of the pages taken; the end page taken.
std::int32_t TakeFragment(AnalysisState& state, const ChainInputs& inputs, std::size_t line,
                          const FragmentNumbers& fragment, const CandidateJudgement* judged, LogPane pane);

// "排除碎片号12,属于数据库文件3": the line is left to another database file.
std::string OtherFileLine(std::size_t line, std::int32_t otherFile);

// Another database file that `line` fits on evidence (OtherDatabaseFiles::fitsOther); 0 for none.
std::int32_t OtherFileItFits(const ChainInputs& inputs, std::size_t line);

// The evidence routines' sources with the copy evidence of `state`.
PageEvidenceSources EvidenceSources(AnalysisState& state, const ChainInputs& inputs);

// Automatic mode's choice: among the candidates at the head of the list that share the first
// one's begin page, the one whose start sector is nearest to `referenceSector`; on equal
// distance the earlier one.
std::size_t ChooseNearestOnDisk(std::span<const std::size_t> candidates, const FragmentList& fragments,
                                const PageOrderIndex& index, SectorNumber referenceSector);

} // namespace vorthal
