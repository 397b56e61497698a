/*
 * Builds the chain of fragments that rebuilds one database file, starting from the row the
 * operator selected. AnalyseChain reads the size and name from the first fragment, StartChain
 * builds a fresh page map and copy evidence from it, and SearchInPageOrder walks the page order
 * index from the first page not yet covered, judging candidates and taking one among those that
 * overlap. TakeFragment marks the line, or the part of it this database owns, as chained, keeps
 * any cut-off rest in cutLines and extends the page map; its end page becomes the next target.
 * RecheckChain then leaves out chained lines that the links of the whole chain contradict and
 * chains again until no more are found. All steps share AnalysisState, and the whole run holds a
 * PageMapWriter.
 */
#include "analysis/chain_analysis.h"

#include <algorithm>
#include <limits>
#include <string>

#include "analysis/candidate_ranking.h"
#include "analysis/chain_link_check.h"
#include "analysis/fragment_page.h"
#include "analysis/line_parts.h"
#include "base/log_lines.h"
#include "page/database_file_fields.h"
#include "page/page_bytes.h"
#include "page/page_verification.h"
#include "scan/gauge_percent.h"

namespace vorthal {
namespace {

constexpr std::int64_t kFileNamePage = 32;
// At most this many further candidates join the first one at a step.
constexpr std::size_t kMaxCandidates = 13;
constexpr const char* kMessTitle = "mess";
// The chain is checked whole and chained again until this many lines are left out: each round
// leaves out one line more, so the rounds end.
constexpr std::size_t kMaxDroppedLines = 16;

// A dropped line stays rejected through every re-chain, because droppedLines is cleared only at
// the start of AnalyseChain.
bool IsDropped(const AnalysisState& state, std::size_t line) {
    return std::any_of(state.droppedLines.begin(), state.droppedLines.end(),
                       [&](const DroppedLine& dropped) { return dropped.line == line; });
}

// Zero means no other file; a missing table, or a line beyond its end, also counts as no other
// file.
std::int32_t OtherFileWithStrongerEvidence(const ChainInputs& inputs, std::size_t line) {
    if (inputs.others == nullptr || line >= inputs.others->strongerOther.size())
        return 0;
    return inputs.others->strongerOther[line];
}

std::string CopyRejection(std::size_t line, const CandidateJudgement& judgement, const CopyEvidence& copies) {
    const std::string head =
        "排除碎片号" + std::to_string(line) + ",页面" + std::to_string(judgement.conflictPage);
    // Only a kNewerThanDatabase conflict names the checkpoint; every other conflict is reported as
    // links that do not match the chained pages.
    if (judgement.copyConflict == CopyConflict::kNewerThanDatabase)
        return head + "晚于数据库检查点" + copies.NewestChange().value_or(LogSequenceNumber{}).Text();
    return head + "的链接与已组合页面不符";
}

// A size from a damaged page 0 would ask for a page map and a rebuilt file larger than the disk
// (2^31 pages are 16 TiB): no file that lay on the source has more pages than it holds.
std::int32_t BoundedByTheSource(std::int32_t recordedPages, const ChainInputs& inputs) {
    // Example: page 0 records 5,000,000 pages on a source holding 4,000,000 pages; sizePages
    // becomes 4,000,000, while recordedSizePages keeps 5,000,000.
    const SectorNumber sourceSectors = inputs.reader.Origin().sourceSectors;
    const std::int64_t sourcePages = sourceSectors / kSectorsPerPage;
    // A source whose sector count is unknown (zero or less) bounds nothing.
    if (sourceSectors <= 0 || recordedPages <= sourcePages)
        return recordedPages;
    inputs.observer.AppendLog(LogPane::Analysis, "the file header gives " + std::to_string(recordedPages) +
                                                     " pages, more than the source holds (" +
                                                     std::to_string(sourcePages) +
                                                     "): the file is analysed and built as " +
                                                     std::to_string(sourcePages) + " pages");
    return static_cast<std::int32_t>(sourcePages);
}

// Steps 3 to 5: size from page 0, name from page 32 (or the no-name name).
bool ReadFileSizeAndName(AnalysedFile& file, const ChainInputs& inputs, SectorNumber start, std::int64_t pages) {
    PageBuffer page;
    // Page 0 is read at offset 0 of the first fragment; if it cannot be read the helper shows the
    // message and the analysis fails.
    if (!ReadFragmentPageOrSay(inputs.reader, inputs.observer, kMessTitle, start, 0, page)) return false;
    // Torn bits are restored before any field is parsed, so the size and name are read from the
    // page as it was written.
    RestoreTornBits(page);
    const std::optional<std::int32_t> sizePages = ReadDatabaseFileSize(page);
    if (!sizePages) {
        inputs.observer.ShowMessage(kMessTitle, "get fileinfo1 error");
        return false;
    }
    file.recordedSizePages = *sizePages;
    file.sizePages = BoundedByTheSource(*sizePages, inputs);
    file.nameCutAtFirstFragmentEnd = false;
    // The name page is index 32, so a first fragment of 32 pages or fewer cannot hold it.
    if (pages <= kFileNamePage) {
        file.fileName = kNoNameFileName;
        return true;
    }
    // An unreadable page 32 costs the name, not the file: it is rebuilt under the no-name name.
    if (!ReadFragmentPageOrSay(inputs.reader, inputs.observer, kDefaultMessageTitle, start, kFileNamePage,
                               page)) {
        // The log line names the sector of page 32 within the first fragment.
        inputs.observer.AppendLog(LogPane::Analysis,
                                  FailureLine(kUnreadablePageTag, start + kFileNamePage * kSectorsPerPage));
        file.fileName = kNoNameFileName;
        return true;
    }
    RestoreTornBits(page);
    const std::optional<std::string> name = ReadDatabaseFileName(page);
    // A page 32 without a name costs the name too, not the file. When the page ends the first
    // fragment, its second half may lie in front of the next one: the second search looks there.
    if (!name) {
        inputs.observer.AppendLog(LogPane::Analysis, "get fileinfo2 error");
        file.fileName = kNoNameFileName;
        // Only a first fragment of exactly 33 pages ends at page 32, so only then can the name
        // have been cut at the fragment's end.
        file.nameCutAtFirstFragmentEnd = pages == kFileNamePage + 1;
        return true;
    }
    file.fileName = *name;
    return true;
}

// The fitting fragments that overlap the one at `first` or each other, at most 13.
std::vector<JudgedCandidate> CollectCandidates(AnalysisState& state, const ChainInputs& inputs,
                                               JudgedCandidate first) {
    // maxEnd grows as fitting candidates join. For example, if the first covers pages 100–200 and
    // one at 150–260 fits, a candidate beginning at 220 is still gathered; non-fitting entries
    // never extend it.
    std::int32_t maxEnd = inputs.index[first.position].endPage;
    std::vector<JudgedCandidate> candidates;
    candidates.push_back(std::move(first));
    // The scan stops at the first entry beginning at or after maxEnd, or once 13 candidates are
    // held, counting the first.
    for (std::size_t k = candidates.front().position + 1;
         k < inputs.index.Count() && inputs.index[k].beginPage < maxEnd && candidates.size() < kMaxCandidates;
         ++k) {
        // Through JudgeChainCandidate, each judgement also updates fittingLines, linkRejectedLines
        // and explainedLines in the state.
        CandidateJudgement judgement = JudgeChainCandidate(state, inputs, k, LogPane::Analysis);
        if (judgement.verdict != CandidateVerdict::kFits)
            continue;
        candidates.push_back({k, std::move(judgement)});
        maxEnd = std::max(maxEnd, inputs.index[k].endPage);
    }
    return candidates;
}

// The reference for nearness is where the part of the current line that was chained starts.
SectorNumber StartSectorOfCurrentLine(const AnalysisState& state, const FragmentList& fragments) {
    const std::int32_t line = state.file.currentLine;
    const FragmentNumbers* numbers = line >= 0 && static_cast<std::size_t>(line) < fragments.Count()
                                         ? fragments.Numbers(static_cast<std::size_t>(line))
                                         : nullptr;
    // With no current line (-1) or no numbers for it, the first fragment's start sector is used
    // instead.
    if (numbers == nullptr)
        return state.file.firstStartSector;
    const auto part = state.states.PartOf(static_cast<std::size_t>(line));
    // A partly chained line measures from the start of its chained part, not from the start of the
    // whole line.
    return part ? PartOfLine(*numbers, part->first, part->second).startSector : numbers->startSector;
}

std::size_t IndexOfPosition(std::span<const JudgedCandidate> candidates, std::size_t position) {
    for (std::size_t c = 0; c < candidates.size(); ++c)
        if (candidates[c].position == position)
            return c;
    // A position that is absent yields 0, the first candidate.
    return 0;
}

// Automatic mode: the nearest on the disk among those sharing the first begin page, unless
// another candidate holds other versions of its pages that were changed in the chain's log
// blocks.
std::size_t ChooseAutomatically(AnalysisState& state, const ChainInputs& inputs,
                                std::span<const JudgedCandidate> candidates) {
    // Nearness is measured from where the last chained fragment lies on the disk.
    const SectorNumber reference = StartSectorOfCurrentLine(state, inputs.fragments);
    const std::size_t specified = IndexOfPosition(
        candidates, ChooseNearestOnDisk(PositionsOf(candidates), inputs.fragments, inputs.index, reference));
    const std::size_t taken =
        PreferLogBlockEvidence(candidates, specified, inputs.index, inputs.observer, LogPane::Analysis);
    NoteUndecided(state, inputs.index, inputs.observer, LogPane::Analysis, candidates, taken);
    return candidates[taken].position;
}

// The position taken among the candidates; nothing when the operator cancelled.
std::optional<std::size_t> Choose(AnalysisState& state, const ChainInputs& inputs,
                                  std::span<const JudgedCandidate> candidates) {
    // A single candidate is taken without asking the dialog or ranking.
    if (candidates.size() == 1)
        return candidates.front().position;
    if (inputs.chooser == nullptr)
        return ChooseAutomatically(state, inputs, candidates);
    const std::vector<std::size_t> positions = PositionsOf(candidates);
    const std::optional<std::size_t> chosen = inputs.chooser->AskSuccessor(positions, state.file.currentLine);
    // An automatic chooser that gives no answer falls back to the same automatic choice as having
    // no chooser.
    if (inputs.chooser->Automatic() && !chosen)
        return ChooseAutomatically(state, inputs, candidates);
    // An answer that is not one of the candidates is an error of the dialog, taken as a cancel.
    if (!chosen || std::find(positions.begin(), positions.end(), *chosen) == positions.end())
        return std::nullopt;
    return chosen;
}

// The pages of `fragment` this file takes (PagesOfThisDatabase); where it takes fewer, says so.
std::int64_t PagesTaken(AnalysisState& state, const ChainInputs& inputs, std::size_t line,
                        const FragmentNumbers& fragment, const CandidateJudgement* judged, LogPane pane) {
    // Without split grids from the caller, they are derived from the sectors per cluster.
    const SplitGrids grids =
        inputs.splitGrids != nullptr ? *inputs.splitGrids : SplitGrids(inputs.sectorsPerCluster);
    // judged is null for the first fragment, which has no judgement of its own.
    const std::int64_t pages = PagesOfThisDatabase(
        {inputs.fragments, inputs.index, grids, EvidenceSources(state, inputs)}, line, fragment, judged);
    if (pages < fragment.Pages())
        inputs.observer.AppendLog(pane, "碎片号" + std::to_string(line) + "自页面" +
                                            std::to_string(fragment.beginPage + pages) +
                                            "起属于另一数据库,只取其前" + std::to_string(pages) + "页");
    return pages;
}

// Chains the candidate taken (pages that cannot be read teach nothing; the chain goes on); the
// end page of what was taken.
std::int32_t Accept(AnalysisState& state, const ChainInputs& inputs, const JudgedCandidate& taken) {
    const auto line = static_cast<std::size_t>(inputs.index[taken.position].lineIndex);
    inputs.observer.AppendLog(LogPane::Analysis, "找到碎片号" + std::to_string(line));
    // currentLine is set before the fragment is taken, so the next step measures nearness from
    // this line.
    state.file.currentLine = static_cast<std::int32_t>(line);
    const std::optional<FragmentNumbers> fragment =
        EntryFragment(inputs.fragments, inputs.index[taken.position]);
    // The returned end page becomes the next page the search looks for.
    return TakeFragment(state, inputs, line, *fragment, &taken.judgement, LogPane::Analysis);
}

// The first line that starts at the selected sector; nothing when no line does.
std::optional<std::size_t> FirstFragmentLine(const FragmentList& fragments, SectorNumber start) {
    // If several lines start at the same sector, the lowest index wins.
    for (std::size_t i = 0; i < fragments.Count(); ++i) {
        const FragmentNumbers* numbers = fragments.Numbers(i);
        if (numbers != nullptr && numbers->startSector == start)
            return i;
    }
    return std::nullopt;
}

// Step 8: every line open, the first line chained: `pages` of it, and the rest left to the
// other database files when that is less than the selected row's `selectedPages`.
void ChainFirstFragment(AnalysisState& state, const FragmentList& fragments, std::optional<std::size_t> line,
                        std::int64_t pages, std::int64_t selectedPages) {
    // Every line is open again and no line is current until the first one is found.
    state.states.Reset(fragments.Count());
    state.file.currentLine = -1;
    state.file.firstLine = -1;
    if (!line)
        return;
    state.file.currentLine = static_cast<std::int32_t>(*line);
    state.file.firstLine = state.file.currentLine;
    const FragmentNumbers& numbers = *fragments.Numbers(*line);
    // Example: a selected row of 100 pages of which PagesTaken keeps 60 chains only pages begin to
    // begin+60; the range from begin+60 to the line's end page is left in cutLines for the other
    // database files.
    if (pages == selectedPages) {
        state.states.Chain(*line);
        return;
    }
    const auto cut = static_cast<std::int32_t>(numbers.beginPage + pages);
    state.states.ChainPart(*line, numbers.beginPage, cut);
    state.cutLines.push_back({*line, cut, numbers.endPage});
}

// What the first fragment says of the database's last checkpoint, when it holds the boot page.
void SayCheckpoint(const AnalysisState& state, Observer& observer) {
    const std::optional<LogSequenceNumber>& checkpoint = state.copies.Checkpoint();
    if (!checkpoint)
        return;
    // The longer message is logged when the copy evidence holds no newest change.
    if (state.copies.NewestChange())
        observer.AppendLog(LogPane::Analysis, "数据库检查点" + checkpoint->Text());
    else
        observer.AppendLog(LogPane::Analysis,
                           "数据库检查点" + checkpoint->Text() + "之后仍有页面写入,不按日志序号排除碎片");
}

// The gauge follows the pages of the file chained so far; it is set only when its value changes.
class ChainProgress {
public:
    ChainProgress(Observer& observer, std::int64_t filePages) : observer_(observer), filePages_(filePages) {}
    void Show(std::int64_t chainedPages) {
        // Percent of the file's pages chained so far, clamped to the file size; shown_ starts at
        // -1, so the first call always sets the gauge.
        const int percent = RoundedPercent(std::clamp<std::int64_t>(chainedPages, 0, filePages_), filePages_);
        if (percent == shown_) return;
        observer_.SetGauge(percent);
        shown_ = percent;
    }
    void Finished() {
        // The gauge ends at 100 even when the chain stops short of the file size.
        if (shown_ != 100) observer_.SetGauge(100);
        shown_ = 100;
    }

private:
    Observer& observer_;
    std::int64_t filePages_;
    int shown_ = -1;
};

// Steps 6 to 8 from the first fragment read in state.file: a new page map and copy evidence
// learned from it, every other line open. False, after its message, without memory for the map.
bool StartChain(AnalysisState& state, const ChainInputs& inputs) {
    // The size here has already been bounded by the source in ReadFileSizeAndName.
    if (!state.pageMap.Reset(state.file.sizePages)) {
        inputs.observer.ShowMessage(kMessTitle, "out of memory for the page map of " +
                                                    std::to_string(state.file.sizePages) + " pages");
        return false;
    }
    // The copy evidence is sized to the file and seeded with the log blocks the other files
    // supplied, when there are any.
    state.copies.Reset(state.file.sizePages,
                       inputs.others != nullptr ? inputs.others->logBlocks : LogBlockSet{});
    // Per-chain results are cleared, but droppedLines and explainedLines survive, so each re-chain
    // keeps what earlier rounds learned.
    state.undecided.clear();
    state.undeterminedLines.clear();
    state.cutLines.clear();
    state.fittingLines.clear();
    state.linkRejectedLines.clear();
    const std::int64_t pages = state.file.firstFragmentPages;
    const SectorNumber start = state.file.firstStartSector;
    // A first fragment of at most two pages is mapped by BuildPageMapFromPfs, longer ones by
    // BuildPageMap.
    if (pages <= 2)
        BuildPageMapFromPfs(state.pageMap, EvidenceSources(state, inputs), pages, 0, start);
    else
        BuildPageMap(state.pageMap, EvidenceSources(state, inputs), pages, 0, start);
    ChainFirstFragment(state, inputs.fragments, FirstFragmentLine(inputs.fragments, start), pages,
                       state.file.selectedPages);
    return true;
}

ChainOutcome SearchInPageOrder(AnalysisState& state, const ChainInputs& inputs, ChainProgress* progress) {
    // The first fragment covers pages 0 to firstFragmentPages - 1, so the search looks for the
    // page right after it.
    std::int64_t target = state.file.firstFragmentPages;
    if (progress != nullptr)
        progress->Show(target);
    // The target is clamped to int32 for the index lookup.
    std::size_t pos = inputs.index.FirstPositionAtOrAfter(
        static_cast<std::int32_t>(std::min<std::int64_t>(target, std::numeric_limits<std::int32_t>::max())));
    while (pos < inputs.index.Count()) {
        // Entries beginning before the target overlap pages already chained and are passed over.
        if (inputs.index[pos].beginPage < target) {
            ++pos;
            continue;
        }
        CandidateJudgement judgement = JudgeChainCandidate(state, inputs, pos, LogPane::Analysis);
        if (judgement.verdict != CandidateVerdict::kFits) {
            ++pos;
            continue;
        }
        const std::vector<JudgedCandidate> candidates =
            CollectCandidates(state, inputs, {pos, std::move(judgement)});
        const std::optional<std::size_t> taken = Choose(state, inputs, candidates);
        if (!taken) {
            inputs.observer.AppendLog(LogPane::Analysis, "用户终止");
            return ChainOutcome::kCancelled;
        }
        // The end page of what was taken becomes the new target, so any candidate starting before
        // it is skipped later.
        target = Accept(state, inputs, candidates[IndexOfPosition(candidates, *taken)]);
        if (progress != nullptr)
            progress->Show(target);
        // The scan resumes just after the position taken, not after the last candidate gathered.
        pos = *taken + 1;
    }
    if (progress != nullptr)
        progress->Finished();
    return ChainOutcome::kCompleted;
}

std::string DroppedLineText(const ContradictedLine& contradicted) {
    return "排除已组合的碎片号" + std::to_string(contradicted.line) + ",页面" +
           std::to_string(contradicted.page) + "的链接与碎片号" + std::to_string(contradicted.witnessLine) +
           "及其余已组合页面不符,重新组合";
}

// The chained lines that the links of the whole chain contradict are left out for the rest of
// the analysis; true when there were any.
bool DropContradictedLines(AnalysisState& state, const ChainInputs& inputs, LogPane pane) {
    // Nothing link-rejected, the drop limit reached, or no first line: there is nothing to check,
    // and the recheck loop ends.
    if (state.linkRejectedLines.empty() || state.droppedLines.size() >= kMaxDroppedLines ||
        state.file.firstLine < 0)
        return false;
    std::vector<std::size_t> chained;
    for (std::size_t line = 0; line < inputs.fragments.Count(); ++line)
        if (state.states.IsChained(line))
            chained.push_back(line);
    // The witnesses are link-rejected lines left out of the chain, whose links may confirm the
    // rest of the chain against a chained line.
    std::vector<std::size_t> witnesses;
    for (const std::size_t line : state.linkRejectedLines)
        if (!state.states.IsChained(line))
            witnesses.push_back(line);
    PageEvidenceSources sources = EvidenceSources(state, inputs);
    // Copy evidence is off here, so the check rests on the page map and the page links.
    sources.copies = nullptr;
    const std::vector<ContradictedLine> contradicted =
        FindContradictedLines(state.pageMap, sources, inputs.fragments, chained, witnesses,
                              static_cast<std::size_t>(state.file.firstLine));
    for (const ContradictedLine& line : contradicted) {
        const FragmentNumbers& numbers = *inputs.fragments.Numbers(line.line);
        // The whole line's page range is recorded, even if only a part of it was chained.
        state.droppedLines.push_back({line.line, numbers.beginPage, numbers.endPage, line.witnessLine});
        inputs.observer.AppendLog(pane, DroppedLineText(line));
    }
    return !contradicted.empty();
}

} // namespace

std::string OtherFileLine(std::size_t line, std::int32_t otherFile) {
    return "排除碎片号" + std::to_string(line) + ",属于数据库文件" + std::to_string(otherFile);
}

PageEvidenceSources EvidenceSources(AnalysisState& state, const ChainInputs& inputs) {
    // The sources point at state.copies, so every judgement sees the copy evidence learned so far
    // in this chain.
    return {inputs.reader, inputs.sectorsPerCluster, inputs.observer, &state.copies, inputs.evidence};
}

std::int32_t TakeFragment(AnalysisState& state, const ChainInputs& inputs, std::size_t line,
                          const FragmentNumbers& fragment, const CandidateJudgement* judged, LogPane pane) {
    const std::int64_t pages = PagesTaken(state, inputs, line, fragment, judged, pane);
    const auto end = static_cast<std::int32_t>(fragment.beginPage + pages);
    const FragmentNumbers* whole = inputs.fragments.Numbers(line);
    // Only a take that starts at the line's begin page and covers all its pages marks the whole
    // line chained; any other take chains just the part.
    if (whole != nullptr && fragment.beginPage == whole->beginPage && pages == whole->Pages())
        state.states.Chain(line);
    else
        state.states.ChainPart(line, fragment.beginPage, end);
    // Pages the fragment holds beyond what is taken are left for the other database files.
    if (pages < fragment.Pages())
        state.cutLines.push_back({line, end, fragment.endPage});
    // The map is extended with the pages taken only, never with the part left to another database.
    BuildPageMap(state.pageMap, EvidenceSources(state, inputs), pages, fragment.beginPage,
                 fragment.startSector);
    return end;
}

CandidateJudgement JudgeChainCandidate(AnalysisState& state, const ChainInputs& inputs, std::size_t position,
                                       LogPane pane) {
    const auto line = static_cast<std::size_t>(inputs.index[position].lineIndex);
    // Checks run in order: dropped lines first, then lines that another file claims with stronger
    // evidence, and only then a read of the pages.
    if (IsDropped(state, line)) {
        CandidateJudgement dropped;
        dropped.verdict = CandidateVerdict::kRejected;
        return dropped;
    }
    if (const std::int32_t other = OtherFileWithStrongerEvidence(inputs, line); other != 0) {
        // explainedLines ensures each line's rejection is logged once per analysis, across every
        // re-chain.
        if (state.explainedLines.insert(line).second)
            inputs.observer.AppendLog(pane, OtherFileLine(line, other));
        CandidateJudgement theirs;
        theirs.verdict = CandidateVerdict::kRejected;
        return theirs;
    }
    CandidateJudgement judgement =
        JudgeCandidate(state.pageMap, EvidenceSources(state, inputs), inputs.fragments, inputs.index,
                       position, state.file.sizePages);
    // A copy conflict is logged once per line; a link conflict also makes the line a witness for
    // DropContradictedLines.
    if (judgement.copyConflict != CopyConflict::kNone && state.explainedLines.insert(line).second)
        inputs.observer.AppendLog(pane, CopyRejection(line, judgement, state.copies));
    if (judgement.copyConflict == CopyConflict::kLinks)
        state.linkRejectedLines.insert(line);
    // fittingLines keeps the votes from the latest judgement of the line.
    if (judgement.verdict == CandidateVerdict::kFits)
        state.fittingLines[line] = LogBlockVotes(judgement);
    return judgement;
}

std::int32_t OtherFileItFits(const ChainInputs& inputs, std::size_t line) {
    if (inputs.others == nullptr || line >= inputs.others->fitsOther.size())
        return 0;
    return inputs.others->fitsOther[line];
}

std::size_t ChooseNearestOnDisk(std::span<const std::size_t> candidates, const FragmentList& fragments,
                                const PageOrderIndex& index, SectorNumber referenceSector) {
    // The distance is absolute, so a fragment just before the reference counts as near as one just
    // after it.
    const auto distance = [&](std::size_t position) {
        const FragmentNumbers numbers = EntryFragment(fragments, index[position]).value_or(FragmentNumbers{});
        const SectorNumber difference = numbers.startSector - referenceSector;
        return difference < 0 ? -difference : difference;
    };
    const std::int32_t firstBegin = index[candidates.front()].beginPage;
    std::size_t best = candidates.front();
    SectorNumber bestDistance = distance(best);
    // Only candidates sharing the first one's begin page compete, and a tie keeps the earlier one.
    // Example: with a reference at sector 5000, starts at 4000 and 5600 give 1000 and 600, so the
    // second is chosen.
    for (std::size_t c = 1; c < candidates.size() && index[candidates[c]].beginPage == firstBegin; ++c) {
        const SectorNumber d = distance(candidates[c]);
        if (d < bestDistance) {
            best = candidates[c];
            bestDistance = d;
        }
    }
    return best;
}

ChainOutcome SequentialSearch(AnalysisState& state, const ChainInputs& inputs) {
    // The gauge is measured against the file's size in pages.
    ChainProgress progress(inputs.observer, state.file.sizePages);
    return SearchInPageOrder(state, inputs, &progress);
}

ChainOutcome RecheckChain(AnalysisState& state, const ChainInputs& inputs, LogPane pane, bool& rechained) {
    rechained = false;
    // A chain the operator chose is left as chosen, without a recheck.
    if (state.file.operatorChooses)
        return ChainOutcome::kCompleted;
    ChainOutcome outcome = ChainOutcome::kCompleted;
    // Each round drops at least one more line and rebuilds the map and chain from the first
    // fragment; rounds stop once nothing new is found, the drop limit is reached, or a search ends
    // otherwise.
    while (outcome == ChainOutcome::kCompleted && DropContradictedLines(state, inputs, pane)) {
        if (!StartChain(state, inputs))
            return ChainOutcome::kFailed;
        rechained = true;
        outcome = SearchInPageOrder(state, inputs, nullptr);
    }
    return outcome;
}

ChainOutcome AnalyseChain(AnalysisState& state, const ChainInputs& given,
                          std::optional<SelectedFile> selected) {
    if (!selected) return ChainOutcome::kNoRowSelected;
    std::optional<EvidenceCache> ownEvidence;
    ChainInputs inputs = given;
    if (inputs.evidence == nullptr)
        inputs.evidence = &ownEvidence.emplace(given.reader);
    // The writer is held until return, so reading runs refuse to start while the map is rebuilt.
    PageMapWriter writer(state);
    if (!writer.Started()) {
        inputs.observer.ShowMessage(kDefaultMessageTitle, kAnalysisStillRunning);
        return ChainOutcome::kBusy;
    }
    const SectorNumber start = selected->startSector;
    const std::int64_t selectedPages = PagesOfSizeKb(selected->sizeKb);
    const std::optional<std::size_t> firstLine = FirstFragmentLine(inputs.fragments, start);
    // The first fragment's pages follow from the selected row's size; PagesTaken may cut them
    // where the line runs into another database. A row of one page, or one with no line starting
    // at its sector, is taken whole.
    const std::int64_t pages =
        firstLine && selectedPages > 1
            ? PagesTaken(state, inputs, *firstLine,
                         FragmentNumbers{0, start, start + selectedPages * kSectorsPerPage, selectedPages * 8,
                                         0, static_cast<std::int32_t>(selectedPages)},
                         nullptr, LogPane::Analysis)
            : selectedPages;
    state.file.operatorChooses = inputs.chooser != nullptr && !inputs.chooser->Automatic();
    state.file.selectedPages = selectedPages;
    state.file.firstFragmentPages = pages;
    state.file.firstStartSector = start;
    if (!ReadFileSizeAndName(state.file, inputs, start, pages)) return ChainOutcome::kFailed;
    // These are cleared once per analysis, not per chain, so rechecks keep their drops and logged
    // lines.
    state.explainedLines.clear();
    state.droppedLines.clear();
    if (!StartChain(state, inputs))
        return ChainOutcome::kFailed;
    SayCheckpoint(state, inputs.observer);

    ChainOutcome outcome = SequentialSearch(state, inputs);
    bool rechained = false;
    if (outcome == ChainOutcome::kCompleted)
        outcome = RecheckChain(state, inputs, LogPane::Analysis, rechained);
    if (outcome != ChainOutcome::kCompleted) return outcome;
    // The combination list is filled only after a completed chain and recheck.
    FillCombinationList(state.combination, inputs.fragments, state.states);
    inputs.observer.AppendLog(LogPane::Analysis, "分析已正常结束,请组合前进行二次查找");
    return ChainOutcome::kCompleted;
}

} // namespace vorthal
