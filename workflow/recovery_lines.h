// What the automatic recovery of one database file says beyond its counts, one line each, as the
// command line prints it under the file and the window shows it in its logs: the record that
// placed pages, and the places of the chain the operator may want to check.
#pragma once

#include <string>
#include <vector>

#include "analysis/analysis_state.h"
#include "workflow/database_files_on_disk.h"
#include "workflow/recover.h"

namespace vorthal {

// The record's name, size and state, the pages it placed and, indented, the pages it did not
// place by reason.
std::vector<std::string> RecordUseLines(const RecordUse& use);

// Where the chain took one of several fragments that nothing told apart, the fragments that
// other database files on the disk take as well, and the chained fragments left out because the
// links of the whole chain contradicted them.
std::vector<std::string> DoubtLines(const std::vector<UndecidedChoice>& undecided,
                                    const std::vector<SharedLine>& sharedLines,
                                    const std::vector<DroppedLine>& droppedLines);

} // namespace vorthal
