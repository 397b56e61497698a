#include "analysis/second_search.h"

#include <array>
#include <optional>
#include <string>

#include "analysis/candidate_ranking.h"
#include "analysis/database_catalogue.h"
#include "analysis/fragment_page.h"
#include "analysis/line_parts.h"
#include "analysis/split_page_repair.h"
#include "base/log_lines.h"
#include "page/database_file_fields.h"
#include "page/page_bytes.h"
#include "page/page_verification.h"

namespace vorthal {
namespace {

constexpr std::int32_t kFileNamePage = 32;

// Takes the first candidate whose verdict is `wanted` (or one of that verdict that the log blocks
// prefer to it), logging `foundText` + line in Memo3. False when there is none.
bool TakeBest(AnalysisState& state, const ChainInputs& inputs, const std::vector<JudgedCandidate>& judged,
              CandidateVerdict wanted, const char* foundText) {
    std::vector<JudgedCandidate> candidates;
    for (const JudgedCandidate& candidate : judged) {
        if (candidate.judgement.verdict != wanted)
            continue;
        const auto line = static_cast<std::size_t>(inputs.index[candidate.position].lineIndex);
        // Without evidence of its own, a fragment that fits another database file on evidence is
        // that file's.
        const std::int32_t owner =
            wanted == CandidateVerdict::kNoEvidence ? OtherFileItFits(inputs, line) : 0;
        if (owner == 0)
            candidates.push_back(candidate);
        else if (state.explainedLines.insert(line).second)
            inputs.observer.AppendLog(LogPane::Assembly, OtherFileLine(line, owner));
    }
    if (candidates.empty())
        return false;
    const std::size_t taken =
        PreferLogBlockEvidence(candidates, 0, inputs.index, inputs.observer, LogPane::Assembly);
    NoteUndecided(state, inputs.index, inputs.observer, LogPane::Assembly, candidates, taken);
    const PageOrderEntry& entry = inputs.index[candidates[taken].position];
    const auto line = static_cast<std::size_t>(entry.lineIndex);
    inputs.observer.AppendLog(LogPane::Assembly, foundText + std::to_string(line));
    if (wanted == CandidateVerdict::kNoEvidence)
        state.undeterminedLines.push_back(line);
    TakeFragment(state, inputs, line, *EntryFragment(inputs.fragments, entry), &candidates[taken].judgement,
                 LogPane::Assembly);
    return true;
}

// One gap: a fitting fragment if there is one, else one without evidence. Every candidate is
// judged once: the page map does not change until a fragment is taken, so a second look would
// read the same pages to the same end. True when a fragment was taken.
bool SearchGap(AnalysisState& state, const ChainInputs& inputs, std::int32_t gapBegin, std::int32_t gapEnd) {
    std::vector<JudgedCandidate> judged;
    for (std::size_t position : CollectGapCandidates(inputs.index, gapBegin, gapEnd))
        judged.push_back({position, JudgeChainCandidate(state, inputs, position, LogPane::Assembly)});
    return TakeBest(state, inputs, judged, CandidateVerdict::kFits, "找到碎片号") ||
           TakeBest(state, inputs, judged, CandidateVerdict::kNoEvidence, "找到未确定碎片号");
}

// One pass over the gaps of the sorted rows; nothing when it ended early.
std::optional<std::int64_t> SearchPass(AnalysisState& state, const ChainInputs& inputs, SecondSearchEnd& end) {
    const std::vector<CombinationRow>& rows = state.combination.rows;
    std::int64_t found = 0;
    for (std::size_t j = 0; j < rows.size(); ++j) {
        const std::int32_t gapBegin = rows[j].endPage;
        const std::int32_t gapEnd = j + 1 < rows.size() ? rows[j + 1].beginPage : state.file.sizePages;
        if (gapBegin > gapEnd) {
            inputs.observer.ShowMessage(kDefaultMessageTitle, "error");
            end = SecondSearchEnd::kRowsOverlap;
            return std::nullopt;
        }
        if (gapBegin == gapEnd) continue;
        if (SearchGap(state, inputs, gapBegin, gapEnd))
            ++found;
    }
    return found;
}

// Page 32 of row `r` as read; when a cluster boundary may have split it from the next row, a
// confirmed version puts its tail back from the sectors in front of that row. False, with what
// could not be read in `failedRead`, when the prefix of that row cannot be read.
bool RepairFileNamePage(const std::vector<CombinationRow>& rows, std::size_t r, const ChainInputs& inputs,
                        PageBuffer& page, std::string& failedRead) {
    const CombinationRow& row = rows[r];
    const bool nextRowFollows = row.endPage == kFileNamePage + 1 && r + 1 < rows.size() &&
                                rows[r + 1].beginPage == kFileNamePage + 1;
    if (!nextRowFollows || ConfirmVersion(page)) return true;
    const SectorNumber pageStart = row.startSector + (kFileNamePage - row.beginPage) * kSectorsPerPage;
    const SplitGrids grids = inputs.splitGrids != nullptr ? *inputs.splitGrids : SplitGrids(inputs.sectorsPerCluster);
    const std::vector<std::int32_t> tailLengths = SplitTailLengths(grids.At(pageStart), pageStart, HasPageChecksum(page));
    if (tailLengths.empty()) return true;
    std::array<std::uint8_t, kFragmentPrefixBytes> prefix{};
    const SectorNumber nextStart = rows[r + 1].startSector;
    if (!ReadFragmentPrefix(inputs.reader, nextStart, prefix)) {
        failedRead = "the sectors in front of sector " + std::to_string(nextStart) + " (where page 32 may end)";
        inputs.observer.ShowMessage(kDefaultMessageTitle, kReadDiskError);
        return false;
    }
    ChooseSplitVersion(page, PrefixTails(prefix, nextStart, tailLengths));
    return true;
}

// The row whose page 32 the name step reads: the first later row that holds it when the first
// row is too short, the first row itself when the analysis found no name in its last page;
// rows.size() for none.
std::size_t RowToReadTheNameFrom(const AnalysisState& state) {
    const std::vector<CombinationRow>& rows = state.combination.rows;
    if (rows.front().Pages() > kFileNamePage)
        return state.file.nameCutAtFirstFragmentEnd ? 0 : rows.size();
    for (std::size_t r = 1; r < rows.size() && rows[r].beginPage <= kFileNamePage; ++r)
        if (rows[r].endPage > kFileNamePage)
            return r;
    return rows.size();
}

// The name step: false after a failed read of a prefix (`failedRead` says which). An unreadable
// page 32 costs the name only: the file keeps the name it has. A first row whose page 32 the
// analysis already found nameless keeps the no-name name unless the mended page gives one.
bool ReadNameFromPage32(AnalysisState& state, const ChainInputs& inputs, std::string& failedRead) {
    std::vector<CombinationRow>& rows = state.combination.rows;
    const bool firstRowHoldsPage32 = rows.front().Pages() > kFileNamePage;
    if (firstRowHoldsPage32 && !state.file.nameCutAtFirstFragmentEnd)
        return true;
    if (const std::size_t r = RowToReadTheNameFrom(state); r < rows.size()) {
        PageBuffer page;
        const std::int64_t pageIndex = kFileNamePage - rows[r].beginPage;
        if (!ReadFragmentPageOrSay(inputs.reader, inputs.observer, kDefaultMessageTitle, rows[r].startSector,
                                   pageIndex, page)) {
            inputs.observer.AppendLog(
                LogPane::Assembly,
                FailureLine(kUnreadablePageTag, rows[r].startSector + pageIndex * kSectorsPerPage));
        } else {
            if (!RepairFileNamePage(rows, r, inputs, page, failedRead))
                return false;
            RestoreTornBits(page);
            if (const std::optional<std::string> name = ReadDatabaseFileName(page)) {
                state.file.fileName = *name;
                state.file.nameCutAtFirstFragmentEnd = false;
            } else if (!firstRowHoldsPage32) {
                state.file.fileName.clear();
                inputs.observer.ShowMessage(kDefaultMessageTitle, "get fileinfo2 error");
            }
        }
    }
    rows.front().memo = NameWithSize(state.file.fileName, state.file.sizePages);
    return true;
}

// The chain with its gaps filled, checked whole: true when lines were left out and the file
// chained again (the passes begin anew), or when that failed (`end` says so).
bool RechainedOnLinks(AnalysisState& state, const ChainInputs& inputs, SecondSearchEnd& end) {
    bool rechained = false;
    if (RecheckChain(state, inputs, LogPane::Assembly, rechained) != ChainOutcome::kCompleted) {
        end = SecondSearchEnd::kRechainFailed;
        return true;
    }
    return rechained;
}

} // namespace

std::vector<std::size_t> CollectGapCandidates(const PageOrderIndex& index, std::int32_t gapBegin, std::int32_t gapEnd) {
    std::vector<std::size_t> candidates;
    // Sorted by begin page: past gapEnd no fragment can end inside the gap. A line that ends
    // where it begins, or before (a damaged scan info file), would fill no page and be taken
    // again in every pass, so it is never a candidate.
    for (std::size_t k = index.FirstPositionAtOrAfter(gapBegin); k < index.Count() && index[k].beginPage <= gapEnd; ++k)
        if (index[k].endPage <= gapEnd && index[k].endPage > index[k].beginPage)
            candidates.push_back(k);
    return candidates;
}

SecondSearchResult SecondSearch(AnalysisState& state, const ChainInputs& given) {
    SecondSearchResult result;
    std::optional<EvidenceCache> ownEvidence;
    ChainInputs inputs = given;
    if (inputs.evidence == nullptr)
        inputs.evidence = &ownEvidence.emplace(given.reader);
    PageMapWriter writer(state);
    if (!writer.Started()) {
        inputs.observer.ShowMessage(kDefaultMessageTitle, kAnalysisStillRunning);
        result.end = SecondSearchEnd::kBusy;
        return result;
    }
    inputs.observer.ClearLog(LogPane::Assembly);
    CombinationList& list = state.combination;
    while (true) {
        ListView4ColumnClick(list, state.fragmentSortColumn, kColumnBeginPage);
        list.EnableButtons(false);
        if (list.rows.empty() || list.rows.front().beginPage != 0) {
            result.end = SecondSearchEnd::kNoFirstPageRow;
            return result;
        }
        ++result.passes;
        const std::optional<std::int64_t> found = SearchPass(state, inputs, result.end);
        if (!found) return result;
        result.found += *found;
        inputs.observer.AppendLog(LogPane::Assembly, "本次找到碎片数量" + std::to_string(*found) + "。二次查找完毕");
        if (*found == 0 && !RechainedOnLinks(state, inputs, result.end))
            break;
        if (result.end != SecondSearchEnd::kCompleted)
            return result;
        FillCombinationList(list, inputs.fragments, state.states);
    }
    ListView4ColumnClick(list, state.fragmentSortColumn, kColumnBeginPage);
    if (!ReadNameFromPage32(state, inputs, result.failedRead))
        result.end = SecondSearchEnd::kReadFailed;
    return result;
}

} // namespace vorthal
