// The database files found on one disk, seen together. Every primary file is file 1, so the
// analysis of one file meets the fragments of all the others. Each file is first analysed on its
// own; then a fragment line that fits one file on evidence is not taken by another file that
// has no evidence for it, and the log blocks of every file's first fragment
// show which log blocks are not one file's alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/chain_analysis.h"
#include "analysis/copy_evidence.h"
#include "analysis/line_parts.h"

namespace vorthal {

// A line of one file's chain that other files take as well.
struct SharedLine {
    std::size_t line = 0;
    std::int32_t beginPage = 0;
    std::int32_t endPage = 0;             // exclusive
    std::vector<std::int32_t> otherFiles; // captions in the database file list that take the same part
    bool onEvidence = false; // this file and the others all take it on evidence; otherwise none does

    bool operator==(const SharedLine&) const = default;
};

class DatabaseFilesOnDisk {
  public:
    // The file in row `caption`, before any analysis: the log blocks of its first fragment.
    void AddFile(std::int32_t caption, LogBlockSet firstFragmentLogBlocks);
    // What its first analysis took (the chained lines of `state`).
    void SetTake(std::int32_t caption, const AnalysisState& state);

    std::size_t FileCount() const { return files_.size(); }

    // For the first analysis of `caption`: the log blocks of the others' first fragments.
    OtherDatabaseFiles LogBlocksOfOthers(std::int32_t caption) const;
    // For the analysis of `caption` over a FragmentList of `lineCount` lines, once every file's
    // take is known: the log blocks, the lines that fit others on evidence, those whose log
    // blocks speak for another file by two votes more than for this one, and the rests of the
    // lines that others took only up to where they run into another database.
    OtherDatabaseFiles OthersFor(std::int32_t caption, std::size_t lineCount) const;

    // The lines of the chain in `state` (the analysis of `caption`) that other files take too:
    // on evidence where this file takes them on evidence, or without evidence where this file
    // takes them without. The evidence cannot tell which file they are of.
    std::vector<SharedLine> SharedLines(std::int32_t caption, const AnalysisState& state) const;

  private:
    // True when `sorted` holds pages of `part`'s line that `part` holds too (two files may take
    // two parts of one line).
    static bool Overlaps(const std::vector<LinePart>& sorted, const LinePart& part);
    struct File {
        std::int32_t caption = 0;
        LogBlockSet logBlocks;
        std::vector<LinePart> onEvidence;                      // rows taken on evidence, sorted
        std::vector<LinePart> undetermined;                    // rows taken without evidence, sorted
        std::unordered_map<std::size_t, std::int32_t> fitting; // judged to fit, with log block votes
        std::vector<LinePart> cutLines;                        // rests of lines taken in part
    };
    const File* Find(std::int32_t caption) const;

    std::vector<File> files_;
};

} // namespace vorthal
