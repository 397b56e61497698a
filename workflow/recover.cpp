#include "workflow/recover.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "analysis/analysis_state.h"
#include "analysis/line_parts.h"
#include "analysis/record_successor.h"
#include "base/forwarding_observer.h"
#include "page/page_bytes.h"
#include "page/page_verification.h"
#include "scan/gauge_percent.h"
#include "workflow/chain_steps.h"
#include "workflow/session.h"

namespace vorthal {
namespace {

// Passes everything on, and keeps the assembly log lines and the last message for the result.
class CapturingObserver final : public ForwardingObserver {
public:
    using ForwardingObserver::ForwardingObserver;
    void AppendLog(LogPane pane, const std::string& line) override {
        if (pane == LogPane::Assembly) assemblyLines.push_back(line);
        Inner().AppendLog(pane, line);
    }
    void ClearLog(LogPane pane) override {
        if (pane == LogPane::Assembly) assemblyLines.clear();
        Inner().ClearLog(pane);
    }
    void ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) override {
        lastMessage = text;
        Inner().ShowMessage(title, text, icon);
    }

    std::vector<std::string> assemblyLines;
    std::string lastMessage;
};

// The gauge of the study when `file` files of `files` are done and the next one is
// `percentOfFile` done.
int StudyPercent(std::size_t file, std::size_t files, int percentOfFile) {
    const auto whole = static_cast<std::int64_t>(files) * 100;
    return RoundedPercent(static_cast<std::int64_t>(file) * 100 + percentOfFile, whole);
}

// Passes on the progress of one of StudyDatabaseFiles' analyses, as its share of the whole
// study, and nothing else: what the analyses say is said again by the ones that rebuild each
// file.
class StudyProgressObserver final : public Observer {
  public:
    StudyProgressObserver(Observer& inner, std::size_t file, std::size_t files)
        : inner_(inner), file_(file), files_(files) {}
    void AppendLog(LogPane, const std::string&) override {}
    void ClearLog(LogPane) override {}
    void SetGauge(int percent) override { inner_.SetGauge(StudyPercent(file_, files_, percent)); }
    void SetStatus(const std::string&) override {}
    void ShowMessage(const std::string&, const std::string&, MessageIcon) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }

  private:
    Observer& inner_;
    std::size_t file_;
    std::size_t files_;
};

// The pages of each first fragment whose log blocks are read for DatabaseFilesOnDisk: the
// template pages every database shares lie at its start.
constexpr std::int64_t kLogBlockPagesPerFile = 2048;

std::string WithReason(const std::string& what, const std::string& reason) {
    return reason.empty() ? what : what + ": " + reason;
}

std::string SecondSearchFailure(SecondSearchEnd end) {
    switch (end) {
    case SecondSearchEnd::kBusy: return "another analysis is running";
    case SecondSearchEnd::kNoFirstPageRow: return "the chain does not begin with page 0";
    case SecondSearchEnd::kRowsOverlap: return "fragments of the chain overlap";
    case SecondSearchEnd::kRechainFailed:
        return "the file could not be chained again without the fragments its links contradict";
    case SecondSearchEnd::kReadFailed:
    case SecondSearchEnd::kCompleted: break;
    }
    return {};
}

std::string BuildFailure(const MdfBuildResult& build) {
    switch (build.status) {
    case MdfBuildResult::Status::kNotStarted: return "the chain does not begin with page 0";
    case MdfBuildResult::Status::kCancelled: return "no output file";
    case MdfBuildResult::Status::kCannotCreate: return WithReason("cannot create the output file", build.error);
    case MdfBuildResult::Status::kWriteFailed:
        return WithReason("the output file could not be written (" + build.outputPath + ")", build.error);
    case MdfBuildResult::Status::kBuilt: break;
    }
    return {};
}

// What the analysis of one row reads with and decides by.
struct RowAnalysis {
    // `operatorChooser`: the operator chooses among fitting fragments; nullptr: automatic mode,
    // where a record of the row takes its place.
    RowAnalysis(const RecoverInputs& inputs, const DatabaseFileRow& row, FragmentSectorReader& pageReader,
                Observer& observer, const OtherDatabaseFiles* others,
                SuccessorChooser* operatorChooser = nullptr)
        : evidence(SharedOrOwn(inputs, pageReader, ownEvidence)),
          splitGrids(inputs.splitGrids.value_or(SplitGrids(inputs.sectorsPerCluster))),
          records(inputs.records != nullptr ? RecordsStartingAt(*inputs.records, row.startSector)
                                            : std::vector<const FileSystemRecord*>{}),
          indexWithParts(others != nullptr && !others->cutLines.empty()
                             ? std::optional<PageOrderIndex>(IndexWithParts(inputs.index, others->cutLines))
                             : std::nullopt),
          chooser(records, inputs.fragments, indexWithParts ? *indexWithParts : inputs.index),
          chainInputs{inputs.fragments,
                      indexWithParts ? *indexWithParts : inputs.index,
                      pageReader,
                      inputs.sectorsPerCluster,
                      observer,
                      operatorChooser != nullptr ? operatorChooser : records.empty() ? nullptr : &chooser,
                      &splitGrids,
                      others,
                      &evidence} {}
    RowAnalysis(const RowAnalysis&) = delete;
    RowAnalysis& operator=(const RowAnalysis&) = delete;

    // The analysis and the second search share what they read: a candidate probed by the one is
    // not read again by the other; with the recovery's cache, neither is what an analysis before
    // read. It reads through the step's page reader: the first pages of candidates that lie next
    // to each other on the disk come out of one window read ahead, and the file's first pages,
    // read for its size and name, out of the window its first fragment was read through.
    static EvidenceCache& SharedOrOwn(const RecoverInputs& inputs, FragmentSectorReader& pageReader,
                                      std::optional<EvidenceCache>& own) {
        if (inputs.evidence == nullptr)
            return own.emplace(pageReader);
        inputs.evidence->ReadThrough(pageReader);
        return *inputs.evidence;
    }
    std::optional<EvidenceCache> ownEvidence;
    EvidenceCache& evidence;
    const SplitGrids splitGrids;
    const std::vector<const FileSystemRecord*> records;
    // The scan's index with the rests of the lines that other files took only in part.
    const std::optional<PageOrderIndex> indexWithParts;
    // Where a record places one of several fitting fragments, the analysis takes that one.
    RecordGuidedChooser chooser;
    const ChainInputs chainInputs;
};

// `inputs` with a cache for what its analyses read: its own, or else `own`.
RecoverInputs WithEvidence(const RecoverInputs& inputs, std::optional<EvidenceCache>& own) {
    RecoverInputs with = inputs;
    if (with.evidence == nullptr)
        with.evidence = &own.emplace();
    return with;
}

// What the other database files on the disk take, for the analysis of `row`.
std::optional<OtherDatabaseFiles> OthersOf(const DatabaseFilesOnDisk* disk, const RecoverInputs& inputs,
                                           const DatabaseFileRow& row) {
    if (disk == nullptr)
        return std::nullopt;
    return disk->OthersFor(row.caption, inputs.fragments.Count());
}

// Analysis, second search and check; false (with `result.failure`) when the file cannot be built.
bool ChainAndCheck(AnalysisState& state, const ChainInputs& chainInputs, const DatabaseFileRow& row,
                   CapturingObserver& observer, FileRecovery& result) {
    const ChainOutcome chain = AnalyseChain(state, chainInputs, SelectedFile{row.startSector, row.sizeKb});
    result.fileName = state.file.fileName;
    result.sizePages = state.file.sizePages;
    if (state.file.recordedSizePages > state.file.sizePages)
        result.notes.push_back("the file header gives " + std::to_string(state.file.recordedSizePages) +
                               " pages, more than the source holds: analysed and built as " +
                               std::to_string(state.file.sizePages) + " pages");
    if (chain != ChainOutcome::kCompleted) {
        result.failure = WithReason("analysis failed", observer.lastMessage);
        return false;
    }
    const SecondSearchResult search = SecondSearch(state, chainInputs);
    result.secondSearchFound = search.found;
    result.fileName = state.file.fileName;
    result.fragmentsChained = static_cast<std::int64_t>(state.combination.rows.size());
    // A failed read ends the search only: the chain found so far is checked and built.
    if (search.end == SecondSearchEnd::kReadFailed)
        result.notes.push_back("second search ended early: " + observer.lastMessage + ": " +
                               search.failedRead + " could not be read");
    else if (search.end != SecondSearchEnd::kCompleted) {
        result.failure = SecondSearchFailure(search.end);
        return false;
    }
    if (RefusedWhileAnalysing(state, observer)) {
        result.failure = "another analysis is running";
        return false;
    }
    result.check = CheckCombinationList(state, observer);
    result.checkLines = observer.assemblyLines;
    if (result.check.outcome != MissingPageReport::Outcome::kComplete) {
        result.failure = result.check.outcome == MissingPageReport::Outcome::kOverlap
                             ? "fragments of the chain overlap or pass the file size"
                             : "the chain does not begin with page 0";
        return false;
    }
    return true;
}

// The sectors of the rests of the lines the analysis cut where they run into another database.
std::vector<std::pair<SectorNumber, SectorNumber>> OtherDatabaseSectors(const FragmentList& fragments,
                                                                         const AnalysisState& state) {
    std::vector<std::pair<SectorNumber, SectorNumber>> sectors;
    for (const LinePart& part : state.cutLines)
        if (const FragmentNumbers* line = part.line < fragments.Count() ? fragments.Numbers(part.line) : nullptr) {
            const FragmentNumbers rest = PartOfLine(*line, part.beginPage, part.endPage);
            sectors.emplace_back(rest.startSector, rest.endSector);
        }
    return sectors;
}

// The record placement over the rebuilt file: the best of the records that begin at page 0,
// judged with what the page analysis learned.
void PlaceByRecord(const RecoverInputs& inputs, const AnalysisState& state, FileRecovery& result) {
    const RecordPlacementInputs placementInputs{state.file.sizePages, inputs.fileNumber, &state.pageMap,
                                                inputs.recordReader, OtherDatabaseSectors(inputs.fragments, state)};
    std::optional<RecordPlacement> placement =
        BestRecordPlacement(*inputs.records, result.row.startSector, placementInputs);
    const FileSystemRecord& record =
        placement ? *placement->record : *RecordsStartingAt(*inputs.records, result.row.startSector).front();
    RecordUse& use = result.record.emplace();
    use.kind = record.kind;
    use.name = record.name;
    use.sizeBytes = record.sizeBytes;
    use.inUse = record.inUse;
    use.location = record.location;
    if (!placement) {
        use.verdicts[RecordPageVerdict::kNotOwnPage] = 1; // not even page 0 is the file's own
        return;
    }
    use.overlay = OverlayRecordPages(result.build.outputPath, *placement, inputs.recordReader);
    if (!use.overlay.Succeeded()) {
        result.failure = "the record's pages could not be written: " + use.overlay.error;
        return;
    }
    // The overlay may have left pages to the pages' rebuild: the verdicts are counted after it.
    for (const RecordPageVerdict verdict : placement->verdicts) ++use.verdicts[verdict];
    for (const std::int32_t page : result.check.missingAllocatedPages)
        if (placement->IsPlaced(page)) ++use.pagesFilled;
    result.build.provenance = WithRecordPages(result.build.provenance, use.overlay, record);
    const auto filled = std::erase_if(result.build.unreadablePages,
                                      [&](std::int32_t page) { return placement->IsPlaced(page); });
    result.build.pagesUnreadable -= static_cast<std::int64_t>(filled);
    use.pagesFilled += static_cast<std::int64_t>(filled);
}

// The build of the chain into the file `outputPathFor` names, then, for an automatic chain, the
// pages of the row's record over it; `result.check` is the chain's missing-page check.
void BuildAndPlace(const RecoverInputs& inputs, const AnalysisState& state, const RowAnalysis& analysis,
                   Observer& observer, ChainChoices choices, const OutputPathForName& outputPathFor,
                   FileRecovery& result) {
    const ChainBuildInputs buildInputs{inputs.fragments, analysis.splitGrids, inputs.contentFileMode,
                                       inputs.freeSpace ? &*inputs.freeSpace : nullptr};
    result.build =
        BuildCombinationList(state, analysis.chainInputs.reader, buildInputs, observer, outputPathFor);
    if (!result.build.Succeeded()) {
        result.failure = BuildFailure(result.build);
        return;
    }
    // The operator's choices stand: a record does not overwrite them.
    if (!analysis.records.empty() && choices == ChainChoices::kAutomatic)
        PlaceByRecord(inputs, state, result);
}

} // namespace

std::string FileRecovery::PlacedBy() const {
    const std::int64_t placed = record ? record->overlay.pagesPlaced : 0;
    if (placed == 0) return "by pages";
    if (placed == sizePages) return "placed by file-system record";
    return "placed by file-system record and by pages";
}

FileRecovery RebuildDatabaseFile(const RecoverInputs& inputs, const DatabaseFileRow& row,
                                 const OutputPathForName& outputPathFor, const DatabaseFilesOnDisk* disk) {
    FileRecovery result;
    result.row = row;
    CapturingObserver observer(inputs.observer);
    AnalysisState state;
    ChainPageReader chainReader(inputs.reader, inputs.contentFileMode);
    FragmentSectorReader& pageReader = chainReader.Reader();
    const std::optional<OtherDatabaseFiles> others = OthersOf(disk, inputs, row);
    RowAnalysis analysis(inputs, row, pageReader, observer, others ? &*others : nullptr);
    const bool chained = ChainAndCheck(state, analysis.chainInputs, row, observer, result);
    result.undecided = state.undecided;
    result.droppedLines = state.droppedLines;
    if (disk != nullptr)
        result.sharedLines = disk->SharedLines(row.caption, state);
    if (!chained)
        return result;

    BuildAndPlace(inputs, state, analysis, observer, ChainChoices::kAutomatic, outputPathFor, result);
    std::copy_if(observer.assemblyLines.begin(), observer.assemblyLines.end(),
                 std::back_inserter(result.freeSpaceSearchLines), IsFreeSpaceSearchLine);
    return result;
}

FileRecovery RecoverDatabaseFile(const RecoverInputs& inputs, const DatabaseFileRow& row,
                                 const OutputPathForName& outputPathFor, const DatabaseFilesOnDisk* disk) {
    FileRecovery result = RebuildDatabaseFile(inputs, row, outputPathFor, disk);
    if (!result.Succeeded()) return result;
    result.output = CountOutputPages(result.build.outputPath);
    if (!result.output) {
        result.failure = "cannot read the output file back: " + result.build.outputPath;
        return result;
    }
    try {
        FilePageSource rebuilt(result.build.outputPath);
        const std::set<std::int32_t> unreadable(result.build.unreadablePages.begin(),
                                                result.build.unreadablePages.end());
        result.inspection = InspectDatabase(rebuilt, unreadable);
    } catch (const std::runtime_error&) {
        // Read back a moment ago; if it is gone now, the file has no inspection to show.
    }
    return result;
}

std::string StudyStatus(std::size_t file, std::size_t files) {
    const std::string text = "正在分析磁盘上的全部数据库文件,以区分各文件的碎片";
    return file == 0 ? text : text + "(" + std::to_string(file) + "/" + std::to_string(files) + ")";
}

ChainOutcome AnalyseDatabaseFile(const RecoverInputs& inputs, const DatabaseFileRow& row,
                                 AnalysisState& state, const DatabaseFilesOnDisk* disk,
                                 SuccessorChooser* operatorChooser) {
    ChainPageReader chainReader(inputs.reader, inputs.contentFileMode);
    const std::optional<OtherDatabaseFiles> others = OthersOf(disk, inputs, row);
    const RowAnalysis analysis(inputs, row, chainReader.Reader(), inputs.observer,
                               others ? &*others : nullptr, operatorChooser);
    return AnalyseChain(state, analysis.chainInputs, SelectedFile{row.startSector, row.sizeKb});
}

SecondSearchResult SearchMoreForDatabaseFile(const RecoverInputs& inputs, const DatabaseFileRow& row,
                                             AnalysisState& state, const DatabaseFilesOnDisk* disk) {
    ChainPageReader chainReader(inputs.reader, inputs.contentFileMode);
    const std::optional<OtherDatabaseFiles> others = OthersOf(disk, inputs, row);
    const RowAnalysis analysis(inputs, row, chainReader.Reader(), inputs.observer,
                               others ? &*others : nullptr);
    return SecondSearch(state, analysis.chainInputs);
}

FileRecovery BuildDatabaseFile(const RecoverInputs& inputs, const DatabaseFileRow& row,
                               const AnalysisState& state, ChainChoices choices,
                               const OutputPathForName& outputPathFor) {
    FileRecovery result;
    result.row = row;
    result.fileName = state.file.fileName;
    result.sizePages = state.file.sizePages;
    result.fragmentsChained = static_cast<std::int64_t>(state.combination.rows.size());
    // The lines of a check that CREATE MDF repeats for its own use are CHECK's to show.
    SilentObserver silent;
    result.check = CheckCombinationList(state, silent);
    ChainPageReader chainReader(inputs.reader, inputs.contentFileMode);
    const RowAnalysis analysis(inputs, row, chainReader.Reader(), inputs.observer, nullptr);
    BuildAndPlace(inputs, state, analysis, inputs.observer, choices, outputPathFor, result);
    return result;
}

RecoverInputs SessionRecoverInputs(Session& session, FragmentSectorReader& reader, Observer& observer,
                                   bool withRecords) {
    const std::int64_t step = session.RepairSectorsPerCluster();
    RecoverInputs inputs{
        session.fragments, session.pageOrderIndex,     reader, step, session.ContentFileMode(),
        observer,          session.SplitGridsFor(step)};
    if (session.ContentFileMode())
        return inputs; // the fragments' contents only: no source to read records or free space on
    if (withRecords) {
        inputs.records = &session.fileSystemRecords;
        inputs.recordReader = session.SourceRangeReader();
        inputs.fileNumber = session.targetFileNumber;
    }
    inputs.freeSpace = session.TailSearchScope(observer);
    return inputs;
}

DatabaseFilesOnDisk StudyDatabaseFiles(const RecoverInputs& given, const std::vector<DatabaseFileRow>& rows) {
    DatabaseFilesOnDisk disk;
    std::optional<EvidenceCache> studyEvidence;
    const RecoverInputs inputs = WithEvidence(given, studyEvidence);
    ChainPageReader chainReader(inputs.reader, inputs.contentFileMode);
    FragmentSectorReader& pageReader = chainReader.Reader();
    inputs.observer.SetStatus(StudyStatus(0, rows.size()));
    inputs.observer.SetGauge(0);
    inputs.evidence->ReadThrough(inputs.reader);
    for (const DatabaseFileRow& row : rows)
        disk.AddFile(row.caption, FirstFragmentLogBlocks(*inputs.evidence, row.startSector,
                                                         PagesOfSizeKb(row.sizeKb), kLogBlockPagesPerFile));
    for (std::size_t f = 0; f < rows.size(); ++f) {
        const DatabaseFileRow& row = rows[f];
        inputs.observer.SetStatus(StudyStatus(f + 1, rows.size()));
        StudyProgressObserver progress(inputs.observer, f, rows.size());
        AnalysisState state;
        const OtherDatabaseFiles others = disk.LogBlocksOfOthers(row.caption);
        RowAnalysis analysis(inputs, row, pageReader, progress, &others);
        if (AnalyseChain(state, analysis.chainInputs, SelectedFile{row.startSector, row.sizeKb}) ==
            ChainOutcome::kCompleted)
            SecondSearch(state, analysis.chainInputs);
        disk.SetTake(row.caption, state);
        inputs.observer.SetGauge(StudyPercent(f + 1, rows.size(), 0));
    }
    return disk;
}

std::vector<FileRecovery> RecoverDatabaseFiles(const RecoverInputs& inputs, std::optional<std::int32_t> onlyCaption,
                                               const OutputPathForName& outputPathFor) {
    std::vector<FileRecovery> results;
    const std::vector<DatabaseFileRow> rows =
        ListDatabaseFiles(inputs.fragments, inputs.contentFileMode, inputs.reader, inputs.observer);
    // The study and the rebuilds analyse the same fragments: what one read, the next finds.
    std::optional<EvidenceCache> recoveryEvidence;
    const RecoverInputs shared = WithEvidence(inputs, recoveryEvidence);
    std::optional<DatabaseFilesOnDisk> disk;
    if (rows.size() > 1)
        disk = StudyDatabaseFiles(shared, rows);
    for (const DatabaseFileRow& row : rows) {
        if (onlyCaption && row.caption != *onlyCaption) continue;
        results.push_back(RecoverDatabaseFile(shared, row, outputPathFor, disk ? &*disk : nullptr));
    }
    return results;
}

namespace {

// The name as one file name inside the output folder: a name read from a damaged or foreign
// page may hold a slash or be a dot name, which would lead out of the folder.
std::string SafeFileName(const std::string& name) {
    std::string safe = name;
    std::replace(safe.begin(), safe.end(), '/', '_');
    std::replace(safe.begin(), safe.end(), '\0', '_');
    if (safe.empty() || safe == "." || safe == "..") return "noname.mdf";
    return safe;
}

} // namespace

std::filesystem::path UniqueOutputPath(const std::filesystem::path& folder, const std::string& name,
                                       const std::vector<std::filesystem::path>& taken) {
    const std::filesystem::path plain = folder / SafeFileName(name);
    const auto used = [&taken](const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::exists(path, error) || std::find(taken.begin(), taken.end(), path) != taken.end();
    };
    if (!used(plain)) return plain;
    const std::string stem = plain.stem().string();
    const std::string extension = plain.extension().string();
    for (int n = 2;; ++n) {
        const std::filesystem::path candidate = folder / (stem + "(" + std::to_string(n) + ")" + extension);
        if (!used(candidate)) return candidate;
    }
}

std::optional<OutputPageCounts> CountOutputPages(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    OutputPageCounts counts;
    std::vector<std::uint8_t> chunk(512 * kPageSize);
    while (in) {
        in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        const std::size_t pages = static_cast<std::size_t>(in.gcount()) / kPageSize;
        for (std::size_t p = 0; p < pages; ++p) {
            const PageBytes page(chunk.data() + p * kPageSize, kPageSize);
            ++counts.pages;
            if (std::all_of(page.begin(), page.end(), [](std::uint8_t b) { return b == 0; })) {
                ++counts.zeroPages;
            } else if (VerifyPage(page)) {
                ++counts.verifiedPages;
            }
        }
    }
    if (in.bad()) return std::nullopt;
    return counts;
}

} // namespace vorthal
