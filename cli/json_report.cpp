#include "cli/json_report.h"

#include <fstream>

#include "cli/command_line.h"
#include "cli/inspection_json.h"
#include "cli/json_text.h"

// The library converts the parts of a file's recovery, and lists of them, through these
// functions; it finds them beside the types they convert.
namespace vorthal {

// Where fragments with other contents fitted as well and nothing told them apart.
void to_json(cli::Json& json, const UndecidedChoice& choice) {
    json = {{"first_page", choice.beginPage},
            {"end_page", choice.endPage},
            {"line_taken", choice.takenLine},
            {"other_lines", choice.otherLines}};
}

// A fragment of the chain that other database files on the disk take as well.
void to_json(cli::Json& json, const SharedLine& line) {
    json = {{"line", line.line},
            {"first_page", line.beginPage},
            {"end_page", line.endPage},
            {"other_rows", line.otherFiles},
            {"on_evidence", line.onEvidence}};
}

// A chained fragment left out because the links of the whole chain contradicted it.
void to_json(cli::Json& json, const DroppedLine& line) {
    json = {{"line", line.line},
            {"first_page", line.beginPage},
            {"end_page", line.endPage},
            {"contradicted_by_line", line.witnessLine}};
}

void to_json(cli::Json& json, const ProvenanceRun& run) {
    json = {{"first_page", run.firstPage},
            {"pages", run.pageCount},
            {"origin", PageOriginName(run.origin)},
            {"source_sector", run.sourceSector},
            {"tail_sector", run.tailSector},
            {"tail_sectors", run.tailSectors},
            {"evidence", SplitEvidenceName(run.evidence)}};
}

// The counts of every origin, and each run of pages that is not a plain copy.
void to_json(cli::Json& json, const PageProvenance& provenance) {
    cli::Json counts = cli::Json::object();
    for (std::size_t i = 0; i < kPageOriginCount; ++i) {
        const auto origin = static_cast<PageOrigin>(i);
        counts[PageOriginName(origin)] = provenance.Count(origin);
    }
    cli::Json notCopied = cli::Json::array();
    for (const ProvenanceRun& run : provenance.Runs())
        if (run.origin != PageOrigin::kCopied)
            notCopied.push_back(run);
    json = {{"counts", counts}, {"not_copied", notCopied}};
}

// The record whose content begins at the file's page 0, and what its pages were judged.
void to_json(cli::Json& json, const RecordUse& record) {
    cli::Json verdicts = cli::Json::object();
    for (const auto& [verdict, pages] : record.verdicts)
        verdicts[DescribeRecordPageVerdict(verdict)] = pages;
    json = {{"name", record.name},
            {"size_bytes", record.sizeBytes},
            {"in_use", record.inUse},
            {"location", record.location},
            {"pages_placed", record.overlay.pagesPlaced},
            {"pages_changed", record.overlay.pagesChanged},
            {"pages_filled", record.pagesFilled},
            {"pages_by_verdict", verdicts}};
}

void to_json(cli::Json& json, const FileRecovery& file) {
    const MdfBuildResult& build = file.build;
    json = {{"row", file.row.caption},
            {"start_sector", file.row.startSector},
            {"file_name", file.fileName},
            {"size_pages", file.sizePages},
            {"rebuilt", file.Succeeded()},
            {"failure", file.failure},
            {"notes", file.notes},
            {"output", build.outputPath},
            {"fragments_chained", file.fragmentsChained},
            {"second_search_found", file.secondSearchFound},
            {"pages_copied", build.pagesCopied},
            {"zero_pages", build.pagesZeroFilled},
            {"unreadable_pages", build.pagesUnreadable},
            {"split_pages_repaired", build.splitPagesRepaired},
            {"missing_pfs_pages", file.check.missingPfsPages},
            {"missing_allocated_pages", file.check.missingAllocatedPages},
            {"output_pages", file.output ? file.output->pages : 0},
            {"output_zero_pages", file.output ? file.output->zeroPages : 0},
            {"pages_passing_verification", file.output ? file.output->verifiedPages : 0},
            {"provenance", build.provenance},
            {"undecided", file.undecided},
            {"shared_with_other_rows", file.sharedLines},
            {"left_out_on_links", file.droppedLines},
            {"inspection", file.inspection ? cli::InspectionJson(*file.inspection) : cli::Json()},
            {"placed_by", file.PlacedBy()},
            {"file_system_record", file.record ? cli::Json(*file.record) : cli::Json()}};
}

} // namespace vorthal

namespace vorthal::cli {

void WriteJsonReport(const std::string& path, const std::vector<FileRecovery>& files) {
    const std::string text = JsonText(Json{{"files", files}}) + "\n";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) throw CommandFailure("cannot write the report " + path);
}

} // namespace vorthal::cli
