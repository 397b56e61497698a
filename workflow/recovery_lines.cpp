/*
 * Turns what the recovery of one file found into printable lines, one string per fact, each built
 * by concatenating text and numbers. RecordUseLines gives one summary line for the record, then
 * one indented line for each verdict that did not place pages. DoubtLines lists undecided choices
 * first, then shared lines, then dropped lines, each group in the order of its input vector.
 */
#include "workflow/recovery_lines.h"

namespace vorthal {
namespace {

// "pages A-B" for the pages [beginPage, endPage).
std::string PagesText(std::int32_t beginPage, std::int32_t endPage) {
    // endPage is exclusive, so the text shows the last page included: begin 10 and end 14 give
    // "pages 10-13".
    return "pages " + std::to_string(beginPage) + "-" + std::to_string(endPage - 1);
}

} // namespace

std::vector<std::string> RecordUseLines(const RecordUse& use) {
    // Integer division gives the size in whole KB, so 5000 bytes prints as 4 KB and anything under
    // 1024 bytes prints as 0 KB.
    std::string line = "file-system record: " + use.name + " (" + std::to_string(use.sizeBytes / 1024) +
                       " KB, " + (use.inUse ? "in use" : "deleted") + ", " + use.location +
                       "): " + std::to_string(use.overlay.pagesPlaced) + " pages placed, " +
                       std::to_string(use.overlay.pagesChanged) + " differed from the pages' rebuild";
    // The fill count is added only when some page was filled, so a record that needed no filling
    // keeps the shorter line.
    if (use.pagesFilled > 0)
        line += ", " + std::to_string(use.pagesFilled) + " missing or unreadable pages filled";
    std::vector<std::string> lines{line};
    for (const auto& [verdict, pages] : use.verdicts) {
        // Both placing verdicts are left out here; every other verdict gets an indented line with
        // its page count and its description.
        if (verdict != RecordPageVerdict::kPlaced && verdict != RecordPageVerdict::kPlacedFreePage)
            lines.push_back("  not placed by the record: " + std::to_string(pages) + " page(s) " +
                            DescribeRecordPageVerdict(verdict));
    }
    return lines;
}

std::vector<std::string> DoubtLines(const std::vector<UndecidedChoice>& undecided,
                                    const std::vector<SharedLine>& sharedLines,
                                    const std::vector<DroppedLine>& droppedLines) {
    std::vector<std::string> lines;
    for (const UndecidedChoice& choice : undecided) {
        std::string line = PagesText(choice.beginPage, choice.endPage) + ": fragment line " +
                           std::to_string(choice.takenLine) + " taken, nothing told it apart from line(s)";
        for (const std::size_t other : choice.otherLines)
            line += ' ' + std::to_string(other);
        lines.push_back(std::move(line));
    }
    for (const SharedLine& shared : sharedLines) {
        std::string line = PagesText(shared.beginPage, shared.endPage) + " (fragment line " +
                           std::to_string(shared.line) + ") are taken by row(s)";
        for (const std::int32_t row : shared.otherFiles)
            line += ' ' + std::to_string(row);
        line += shared.onEvidence ? " as well, on evidence" : " as well, without evidence";
        lines.push_back(std::move(line));
    }
    for (const DroppedLine& dropped : droppedLines)
        lines.push_back(PagesText(dropped.beginPage, dropped.endPage) + " (fragment line " +
                        std::to_string(dropped.line) + ") left out: their links contradict line " +
                        std::to_string(dropped.witnessLine) + " and the rest of the chain");
    return lines;
}

} // namespace vorthal
