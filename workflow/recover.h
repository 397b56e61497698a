// The whole recovery of database files in automatic mode, as the command-line tool runs it:
// for each database file found (or one of them), the chain analysis with the nearest fitting
// fragment taken at every choice, the second search until a pass finds nothing, the missing-
// page check and the build, with a result per file that says what was done and what was not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/chain_analysis.h"
#include "analysis/database_catalogue.h"
#include "analysis/fragment_evidence.h"
#include "analysis/record_placement.h"
#include "analysis/second_search.h"
#include "assembly/mdf_builder.h"
#include "assembly/missing_page_check.h"
#include "assembly/record_overlay.h"
#include "base/observer.h"
#include "catalogue/fragment_reader.h"
#include "inspection/database_inspection.h"
#include "scan/fragment_list.h"
#include "scan/page_order_index.h"
#include "workflow/database_files_on_disk.h"

namespace vorthal {

class Session;

struct RecoverInputs {
    const FragmentList& fragments;
    const PageOrderIndex& index;
    FragmentSectorReader& reader;
    std::int64_t sectorsPerCluster = 0;
    bool contentFileMode = false;
    Observer& observer;
    // Where cluster boundaries can cut pages; nothing: the step of sectorsPerCluster.
    std::optional<SplitGrids> splitGrids;
    // The file-system records of the source and the reads they place pages with; without
    // records (nullptr or none) the files are rebuilt from the pages alone.
    const std::vector<FileSystemRecord>* records = nullptr;
    SectorRangeReader recordReader = {};
    std::uint16_t fileNumber = 1; // the database file number the scan looked for
    // Where the tails of split checksum pages are looked for last, in the source's unallocated
    // clusters; nothing: not there.
    std::optional<FreeSpaceScope> freeSpace = std::nullopt;
    // What the analyses of one recovery read of the fragments, kept for the next analysis over
    // the same source (the study of the disk, then each file's rebuild; the window's steps on one
    // chain); nullptr: each analysis reads for itself.
    EvidenceCache* evidence = nullptr;
};

// What a file-system record whose content begins at the file's page 0 gave the file.
struct RecordUse {
    RecordKind kind = RecordKind::kNtfsFileRecord;
    std::string name;
    std::int64_t sizeBytes = 0;
    bool inUse = false;
    std::string location;
    std::map<RecordPageVerdict, std::int64_t> verdicts; // pages of the file by what the record's place held
    RecordOverlay overlay;
    // Pages the pages' rebuild lacked (missing by the check, or unreadable) that the record
    // placed; they leave the build's list of unreadable pages.
    std::int64_t pagesFilled = 0;
};

// What the rebuilt file holds, page by page, read back after the build.
struct OutputPageCounts {
    std::int64_t pages = 0;
    std::int64_t zeroPages = 0;
    std::int64_t verifiedPages = 0; // not all zero, and VerifyPage accepts them
};

struct FileRecovery {
    DatabaseFileRow row;  // the database file list row it started from
    std::string fileName; // as recorded in the database (or "c:\noname.mdf")
    std::int32_t sizePages = 0;
    std::int64_t fragmentsChained = 0;
    std::int64_t secondSearchFound = 0;
    MissingPageReport check;
    std::vector<std::string> checkLines; // the check's log lines, in order
    MdfBuildResult build;
    // The lines of the build's search of the unallocated clusters, when it ran: what it looked
    // for, found and read.
    std::vector<std::string> freeSpaceSearchLines;
    std::optional<OutputPageCounts> output;
    // Places where fragments with different contents fitted and the evidence could not tell
    // them apart; the one the analysis took is in the file.
    std::vector<UndecidedChoice> undecided;
    // Fragments of the chain that other database files on the disk take as well.
    std::vector<SharedLine> sharedLines;
    // Fragments chained first and left out because the links of the whole chain contradicted them.
    std::vector<DroppedLine> droppedLines;
    // What the rebuilt file holds, read back from its own catalogue.
    std::optional<DatabaseInspection> inspection;
    std::optional<RecordUse> record; // nothing when no record's content begins at the file's page 0
    // "placed by file-system record", "by pages", or "placed by file-system record and by pages".
    std::string PlacedBy() const;
    // What could not be done on the way without stopping the file, one line each.
    std::vector<std::string> notes;
    // Empty when the file was rebuilt; otherwise the one line that says why not.
    std::string failure;
    bool Succeeded() const { return failure.empty(); }
};

// The output path for a proposed name; nothing when no file may be written.
using OutputPathForName = std::function<std::optional<std::string>(const std::string& proposedName)>;

// One database file: analysis, second search, check, build. The check's "error" (rows that
// overlap) ends the file before the build: a file with pages at wrong offsets is no recovery.
// `disk`, when given, holds what the other database files on the disk take.
FileRecovery RebuildDatabaseFile(const RecoverInputs& inputs, const DatabaseFileRow& row,
                                 const OutputPathForName& outputPathFor,
                                 const DatabaseFilesOnDisk* disk = nullptr);
// RebuildDatabaseFile, then the rebuilt file read back for its page counts (`output`) and
// inspected (`inspection`), pages the build could not read named as unreadable.
FileRecovery RecoverDatabaseFile(const RecoverInputs& inputs, const DatabaseFileRow& row,
                                 const OutputPathForName& outputPathFor,
                                 const DatabaseFilesOnDisk* disk = nullptr);

// Who chose among the fragments that fitted: automatic mode, which takes a file-system record's
// order and lays the record's pages over the build, or the operator, whose choices stand.
enum class ChainChoices { kAutomatic, kOperator };

// The steps of RebuildDatabaseFile one at a time, as the window's tabs III and IV offer them,
// on one analysis state: with the same inputs they make the same file. `disk` holds what the
// other database files on the disk take (nullptr: nothing known).
//
// The chain analysis of `row`. With `operatorChooser` the operator chooses among fitting
// fragments; without, automatic mode does, following the row's record where it decides.
ChainOutcome AnalyseDatabaseFile(const RecoverInputs& inputs, const DatabaseFileRow& row,
                                 AnalysisState& state, const DatabaseFilesOnDisk* disk,
                                 SuccessorChooser* operatorChooser = nullptr);
// SEARCH MORE on the chain of `row`.
SecondSearchResult SearchMoreForDatabaseFile(const RecoverInputs& inputs, const DatabaseFileRow& row,
                                             AnalysisState& state, const DatabaseFilesOnDisk* disk);
// CREATE MDF: the chain's build, then for an automatic chain the pages of the row's record
// over it. The result has no check lines, output counts or inspection.
FileRecovery BuildDatabaseFile(const RecoverInputs& inputs, const DatabaseFileRow& row,
                               const AnalysisState& state, ChainChoices choices,
                               const OutputPathForName& outputPathFor);

// The inputs of the automatic recovery over `session` read through `reader`, as the command
// line takes them: the session's file-system records when `withRecords`, and its free space for
// the tails of split pages; neither from a content file, which holds only the fragments.
// `observer` must outlive the inputs.
RecoverInputs SessionRecoverInputs(Session& session, FragmentSectorReader& reader, Observer& observer,
                                   bool withRecords);

// Every database file of `rows` analysed on its own: the take of each, for the analyses that
// follow. What the analyses say is not shown; the observer's status names the file being
// studied (StudyStatus) and its gauge goes from 0 to 100 over the whole study.
DatabaseFilesOnDisk StudyDatabaseFiles(const RecoverInputs& inputs, const std::vector<DatabaseFileRow>& rows);

// The status while StudyDatabaseFiles reads the first fragments (`file` 0), then while it
// analyses file `file` of `files`.
std::string StudyStatus(std::size_t file, std::size_t files);

// Every row of ListDatabaseFiles, or only the row with caption `onlyCaption`. With several
// database files on the disk, all of them are studied first (StudyDatabaseFiles), so that no
// file takes a fragment that another one takes on evidence.
std::vector<FileRecovery> RecoverDatabaseFiles(const RecoverInputs& inputs,
                                               std::optional<std::int32_t> onlyCaption,
                                               const OutputPathForName& outputPathFor);

// `name` in `folder` when no such file exists, else name(2), name(3) ... before the extension;
// names already handed out in this run (`taken`) count as existing. An empty name is
// "noname.mdf"; a slash in the name becomes "_" so that no name leads out of the folder.
std::filesystem::path UniqueOutputPath(const std::filesystem::path& folder, const std::string& name,
                                       const std::vector<std::filesystem::path>& taken);

// Reads the file back page by page; nothing when it cannot be read.
std::optional<OutputPageCounts> CountOutputPages(const std::filesystem::path& path);

} // namespace vorthal
