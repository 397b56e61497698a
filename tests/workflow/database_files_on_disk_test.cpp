// The database files of one disk seen together: which lines are left to another file, and
// which lines of a chain other files take as well.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "workflow/database_files_on_disk.h"

namespace vorthal {
namespace {

struct Take {
    std::vector<std::size_t> chained;                          // combination rows, by line
    std::vector<std::size_t> undetermined;                     // of those, taken without evidence
    std::vector<std::pair<std::size_t, std::int32_t>> fitting; // line, log block votes
};

// The state of an analysis that took `take`.
const AnalysisState& StateOf(AnalysisState& state, const Take& take) {
    for (const std::size_t line : take.chained) {
        CombinationRow row;
        row.lineIndex = line;
        row.beginPage = static_cast<std::int32_t>(line) * 10;
        row.endPage = row.beginPage + 10;
        state.combination.rows.push_back(row);
    }
    state.undeterminedLines = take.undetermined;
    for (const auto& [line, votes] : take.fitting)
        state.fittingLines[line] = votes;
    return state;
}

// Row 1 fits line 5 with the log blocks of its own pages, row 2 fits it with none; both fit
// line 6 alike; row 2 takes line 7 without evidence, as row 1 does.
TEST(DatabaseFilesOnDisk, ALineGoesToTheFileWhoseEvidenceIsStronger) {
    DatabaseFilesOnDisk disk;
    disk.AddFile(1, {});
    disk.AddFile(2, {});
    AnalysisState one, two, again;
    disk.SetTake(
        1,
        StateOf(one, {.chained = {0, 5, 6, 7}, .undetermined = {7}, .fitting = {{0, 9}, {5, 12}, {6, 3}}}));
    disk.SetTake(
        2, StateOf(two, {.chained = {3, 5, 6, 7}, .undetermined = {7}, .fitting = {{3, 9}, {5, 0}, {6, 3}}}));

    const OtherDatabaseFiles forTwo = disk.OthersFor(2, 8);
    EXPECT_EQ(forTwo.fitsOther, (std::vector<std::int32_t>{1, 0, 0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(forTwo.strongerOther, (std::vector<std::int32_t>{1, 0, 0, 0, 0, 1, 0, 0}));
    const OtherDatabaseFiles forOne = disk.OthersFor(1, 8);
    EXPECT_EQ(forOne.fitsOther, (std::vector<std::int32_t>{0, 0, 0, 2, 0, 2, 2, 0}));
    EXPECT_EQ(forOne.strongerOther, (std::vector<std::int32_t>{0, 0, 0, 2, 0, 0, 0, 0}));

    // What row 1's chain shares with row 2: line 6 on evidence and line 7 without; line 5 as
    // well while row 2 still takes it.
    const std::vector<SharedLine> shared =
        disk.SharedLines(1, StateOf(again, {.chained = {0, 5, 6, 7}, .undetermined = {7}, .fitting = {}}));
    EXPECT_EQ(shared, (std::vector<SharedLine>{
                          {5, 50, 60, {2}, true}, {6, 60, 70, {2}, true}, {7, 70, 80, {2}, false}}));
}

} // namespace
} // namespace vorthal
