/*
 * Keeps, for each database file on a disk, what its analysis took, and tells one file's analysis
 * what the others took. AddFile registers a caption with its first fragment's log blocks. SetTake,
 * run after a file's first analysis, splits its chained rows into parts taken on evidence and
 * parts taken without it, and stores its fitting votes and cut lines. LogBlocksOfOthers needs only
 * the registrations. OthersFor and SharedLines read the stored takes of the other files, so
 * SetTake must have run for them first.
 */
#include "workflow/database_files_on_disk.h"

#include <algorithm>
#include <cstdint>

namespace vorthal {
namespace {

// The lead in log block votes by which another file's evidence for a line outweighs this one's:
// a single block can be shared by chance.
constexpr std::int32_t kVotesToLeaveToAnother = 2;

// `sorted` must be in ascending order; both callers pass the result of Sorted.
bool Contains(const std::vector<std::size_t>& sorted, std::size_t line) {
    return std::binary_search(sorted.begin(), sorted.end(), line);
}

std::vector<std::size_t> Sorted(std::vector<std::size_t> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

void DatabaseFilesOnDisk::AddFile(std::int32_t caption, LogBlockSet firstFragmentLogBlocks) {
    // The takes start empty until SetTake. Adding a caption twice keeps both entries, and Find and
    // SetTake then reach only the first.
    files_.push_back({caption, std::move(firstFragmentLogBlocks), {}, {}, {}, {}});
}

bool DatabaseFilesOnDisk::Overlaps(const std::vector<LinePart>& sorted, const LinePart& part) {
    // Starts at the first entry not below {line, INT32_MIN, INT32_MIN} and walks on while the line
    // matches. Pages are half-open, so [0,5) and [5,9) do not overlap, but [0,5) and [4,9) do.
    for (auto taken =
             std::lower_bound(sorted.begin(), sorted.end(), LinePart{part.line, INT32_MIN, INT32_MIN});
         taken != sorted.end() && taken->line == part.line; ++taken)
        if (taken->beginPage < part.endPage && part.beginPage < taken->endPage)
            return true;
    return false;
}

const DatabaseFilesOnDisk::File* DatabaseFilesOnDisk::Find(std::int32_t caption) const {
    const auto file =
        std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.caption == caption; });
    return file != files_.end() ? &*file : nullptr;
}

void DatabaseFilesOnDisk::SetTake(std::int32_t caption, const AnalysisState& state) {
    const auto file =
        std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.caption == caption; });
    if (file == files_.end())
        return;
    // Sorted once, so that each row's test is a binary search.
    const std::vector<std::size_t> undetermined = Sorted(state.undeterminedLines);
    file->undetermined.clear();
    file->onEvidence.clear();
    for (const CombinationRow& row : state.combination.rows) {
        std::vector<LinePart>& takes =
            Contains(undetermined, row.lineIndex) ? file->undetermined : file->onEvidence;
        takes.push_back({row.lineIndex, row.beginPage, row.endPage});
    }
    // Sorted so that Overlaps can find a line's parts by lower_bound.
    std::sort(file->undetermined.begin(), file->undetermined.end());
    std::sort(file->onEvidence.begin(), file->onEvidence.end());
    file->fitting = state.fittingLines;
    file->cutLines = state.cutLines;
}

OtherDatabaseFiles DatabaseFilesOnDisk::LogBlocksOfOthers(std::int32_t caption) const {
    OtherDatabaseFiles others;
    for (const File& other : files_)
        if (other.caption != caption)
            others.logBlocks.insert(other.logBlocks.begin(), other.logBlocks.end());
    return others;
}

OtherDatabaseFiles DatabaseFilesOnDisk::OthersFor(std::int32_t caption, std::size_t lineCount) const {
    OtherDatabaseFiles others = LogBlocksOfOthers(caption);
    // Both tables are indexed by line, and 0 marks a line that no other file claims.
    others.fitsOther.assign(lineCount, 0);
    others.strongerOther.assign(lineCount, 0);
    const File* self = Find(caption);
    // A caption that was never added, or a line this file does not judge fitting, counts as zero
    // own votes.
    const auto ownVotes = [self](std::size_t line) {
        if (self == nullptr)
            return 0;
        const auto fit = self->fitting.find(line);
        return fit != self->fitting.end() ? fit->second : 0;
    };
    for (const File& other : files_) {
        if (other.caption == caption)
            continue;
        // Cut lines past this list's length are dropped, and a part cut by several other files is
        // kept once.
        for (const LinePart& part : other.cutLines)
            if (part.line < lineCount &&
                std::find(others.cutLines.begin(), others.cutLines.end(), part) == others.cutLines.end())
                others.cutLines.push_back(part);
        for (const auto& [line, votes] : other.fitting) {
            if (line >= lineCount)
                continue;
            // The first other file in the order they were added wins this slot, even when a later
            // file has more votes.
            if (others.fitsOther[line] == 0)
                others.fitsOther[line] = other.caption;
            // Example: with own votes 1, another file's 3 votes is stronger (3 >= 1 + 2) but 2 is
            // not. For a line this file does not fit, 2 votes are enough.
            const bool stronger = votes >= std::max(ownVotes(line), 0) + kVotesToLeaveToAnother;
            if (others.strongerOther[line] == 0 && stronger)
                others.strongerOther[line] = other.caption;
        }
    }
    return others;
}

std::vector<SharedLine> DatabaseFilesOnDisk::SharedLines(std::int32_t caption,
                                                         const AnalysisState& state) const {
    const std::vector<std::size_t> undetermined = Sorted(state.undeterminedLines);
    std::vector<SharedLine> shared;
    for (const CombinationRow& row : state.combination.rows) {
        // A row is compared only with the other files' takes of the same kind: evidence with
        // evidence, and no evidence with no evidence.
        const bool onEvidence = !Contains(undetermined, row.lineIndex);
        const LinePart part{row.lineIndex, row.beginPage, row.endPage};
        SharedLine line{.line = row.lineIndex,
                        .beginPage = row.beginPage,
                        .endPage = row.endPage,
                        .otherFiles = {},
                        .onEvidence = onEvidence};
        for (const File& other : files_) {
            const std::vector<LinePart>& takes = onEvidence ? other.onEvidence : other.undetermined;
            // Its own caption is skipped. A row that several other files overlap lists each of
            // them, in the order they were added.
            if (other.caption != caption && Overlaps(takes, part))
                line.otherFiles.push_back(other.caption);
        }
        if (!line.otherFiles.empty())
            shared.push_back(std::move(line));
    }
    return shared;
}

} // namespace vorthal
