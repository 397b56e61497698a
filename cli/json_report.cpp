#include "cli/json_report.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/inspection_json.h"
#include "cli/options.h"

namespace vorthal::cli {
namespace {

template <typename Number> std::string JsonNumbers(const std::vector<Number>& numbers) {
    std::string text = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i)
        text += (i > 0 ? ", " : "") + std::to_string(numbers[i]);
    return text + "]";
}

// A JSON array of one object per item, written by `object`.
template <typename Item, typename Writer>
std::string JsonObjects(const std::vector<Item>& items, Writer object) {
    std::string json = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        json += std::string(i > 0 ? ", " : "") + "{" + object(items[i]) + "}";
    return json + "]";
}

// Where fragments with other contents fitted as well and nothing told them apart.
std::string UndecidedJson(const std::vector<UndecidedChoice>& choices) {
    return JsonObjects(choices, [](const UndecidedChoice& choice) {
        return "\"first_page\": " + std::to_string(choice.beginPage) +
               ", \"end_page\": " + std::to_string(choice.endPage) +
               ", \"line_taken\": " + std::to_string(choice.takenLine) +
               ", \"other_lines\": " + JsonNumbers(choice.otherLines);
    });
}

// Fragments of the chain that other database files on the disk take as well.
std::string SharedLinesJson(const std::vector<SharedLine>& lines) {
    return JsonObjects(lines, [](const SharedLine& line) {
        return "\"line\": " + std::to_string(line.line) +
               ", \"first_page\": " + std::to_string(line.beginPage) +
               ", \"end_page\": " + std::to_string(line.endPage) +
               ", \"other_rows\": " + JsonNumbers(line.otherFiles) +
               ", \"on_evidence\": " + (line.onEvidence ? "true" : "false");
    });
}

// Chained fragments left out because the links of the whole chain contradicted them.
std::string DroppedLinesJson(const std::vector<DroppedLine>& lines) {
    return JsonObjects(lines, [](const DroppedLine& line) {
        return "\"line\": " + std::to_string(line.line) +
               ", \"first_page\": " + std::to_string(line.beginPage) +
               ", \"end_page\": " + std::to_string(line.endPage) +
               ", \"contradicted_by_line\": " + std::to_string(line.witnessLine);
    });
}

// The counts of every origin, and each run of pages that is not a plain copy.
std::string ProvenanceJson(const PageProvenance& provenance) {
    std::string json = "{\n        \"counts\": {";
    for (std::size_t i = 0; i < kPageOriginCount; ++i) {
        const auto origin = static_cast<PageOrigin>(i);
        json += std::string(i > 0 ? ", " : "") + "\"" + PageOriginName(origin) + "\": " +
                std::to_string(provenance.Count(origin));
    }
    json += "},\n        \"not_copied\": [";
    bool first = true;
    for (const ProvenanceRun& run : provenance.Runs()) {
        if (run.origin == PageOrigin::kCopied) continue;
        json += std::string(first ? "\n" : ",\n") + "          {\"first_page\": " + std::to_string(run.firstPage) +
                ", \"pages\": " + std::to_string(run.pageCount) + ", \"origin\": \"" + PageOriginName(run.origin) +
                "\", \"source_sector\": " + std::to_string(run.sourceSector) +
                ", \"tail_sector\": " + std::to_string(run.tailSector) + ", \"tail_sectors\": " +
                std::to_string(run.tailSectors) + ", \"evidence\": \"" + SplitEvidenceName(run.evidence) + "\"}";
        first = false;
    }
    return json + (first ? "]\n      }" : "\n        ]\n      }");
}

// The record whose content begins at the file's page 0, and what its pages were judged.
void WriteRecordUse(std::ostream& out, const std::optional<RecordUse>& record) {
    if (!record) {
        out << "null";
        return;
    }
    out << "{\"name\": " << JsonString(record->name) << ", \"size_bytes\": " << record->sizeBytes
        << ", \"in_use\": " << (record->inUse ? "true" : "false") << ", \"location\": " << JsonString(record->location)
        << ", \"pages_placed\": " << record->overlay.pagesPlaced << ", \"pages_changed\": " << record->overlay.pagesChanged
        << ", \"pages_filled\": " << record->pagesFilled << ", \"pages_by_verdict\": {";
    bool first = true;
    for (const auto& [verdict, pages] : record->verdicts) {
        out << (first ? "" : ", ") << JsonString(DescribeRecordPageVerdict(verdict)) << ": " << pages;
        first = false;
    }
    out << "}}";
}

std::string JsonStrings(const std::vector<std::string>& texts) {
    std::string text = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        text += (i > 0 ? ", " : "") + JsonString(texts[i]);
    return text + "]";
}

void WriteFile(std::ostream& out, const FileRecovery& file) {
    const MdfBuildResult& build = file.build;
    out << "    {\n"
        << "      \"row\": " << file.row.caption << ",\n"
        << "      \"start_sector\": " << file.row.startSector << ",\n"
        << "      \"file_name\": " << JsonString(file.fileName) << ",\n"
        << "      \"size_pages\": " << file.sizePages << ",\n"
        << "      \"rebuilt\": " << (file.Succeeded() ? "true" : "false") << ",\n"
        << "      \"failure\": " << JsonString(file.failure) << ",\n"
        << "      \"notes\": " << JsonStrings(file.notes) << ",\n"
        << "      \"output\": " << JsonString(build.outputPath) << ",\n"
        << "      \"fragments_chained\": " << file.fragmentsChained << ",\n"
        << "      \"second_search_found\": " << file.secondSearchFound << ",\n"
        << "      \"pages_copied\": " << build.pagesCopied << ",\n"
        << "      \"zero_pages\": " << build.pagesZeroFilled << ",\n"
        << "      \"unreadable_pages\": " << build.pagesUnreadable << ",\n"
        << "      \"split_pages_repaired\": " << build.splitPagesRepaired << ",\n"
        << "      \"missing_pfs_pages\": " << JsonNumbers(file.check.missingPfsPages) << ",\n"
        << "      \"missing_allocated_pages\": " << JsonNumbers(file.check.missingAllocatedPages) << ",\n"
        << "      \"output_pages\": " << (file.output ? file.output->pages : 0) << ",\n"
        << "      \"output_zero_pages\": " << (file.output ? file.output->zeroPages : 0) << ",\n"
        << "      \"pages_passing_verification\": " << (file.output ? file.output->verifiedPages : 0) << ",\n"
        << "      \"provenance\": " << ProvenanceJson(build.provenance) << ",\n"
        << "      \"undecided\": " << UndecidedJson(file.undecided) << ",\n"
        << "      \"shared_with_other_rows\": " << SharedLinesJson(file.sharedLines) << ",\n"
        << "      \"left_out_on_links\": " << DroppedLinesJson(file.droppedLines) << ",\n"
        << "      \"inspection\": " << (file.inspection ? InspectionJson(*file.inspection, 6) : "null")
        << ",\n"
        << "      \"placed_by\": " << JsonString(file.PlacedBy()) << ",\n"
        << "      \"file_system_record\": ";
    WriteRecordUse(out, file.record);
    out << "\n    }";
}

} // namespace

std::string PageRangesText(const std::vector<std::int32_t>& pages) {
    std::string text;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t last = i;
        while (last + 1 < pages.size() && pages[last + 1] == pages[last] + 1)
            ++last;
        text += (text.empty() ? "" : ", ") + std::to_string(pages[i]);
        if (last > i)
            text += "-" + std::to_string(pages[last]);
        i = last + 1;
    }
    return text;
}

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

void WriteJsonReport(const std::string& path, const std::vector<FileRecovery>& files) {
    std::ostringstream out;
    out << "{\n  \"files\": [\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        WriteFile(out, files[i]);
        out << (i + 1 < files.size() ? ",\n" : "\n");
    }
    out << "  ]\n}\n";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string text = out.str();
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) throw CommandFailure("cannot write the report " + path);
}

} // namespace vorthal::cli
