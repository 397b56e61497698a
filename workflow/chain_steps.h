// The steps on the chain that the window's fourth tab offers one by one and the automatic
// workflow runs in a row: the reader every step reads pages through, the missing-page check and
// the build of the combination list as it is displayed.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/split_page_repair.h"
#include "assembly/free_space_tail_search.h"
#include "assembly/mdf_builder.h"
#include "assembly/missing_page_check.h"
#include "base/observer.h"
#include "catalogue/fragment_reader.h"
#include "scan/fragment_list.h"
#include "workflow/read_ahead_reader.h"

namespace vorthal {

// The reader for one step: page reads from the data source come out of windows read ahead; a
// content file unscrambles page reads only, so it is read as it is. Made for each step, so that
// no window read before another step (or another source) is ever served.
class ChainPageReader {
  public:
    ChainPageReader(FragmentSectorReader& source, bool contentFileMode)
        : readAhead_(source), reader_(contentFileMode ? source : readAhead_) {}
    ChainPageReader(const ChainPageReader&) = delete;
    ChainPageReader& operator=(const ChainPageReader&) = delete;

    FragmentSectorReader& Reader() { return reader_; }

  private:
    ReadAheadReader readAhead_;
    FragmentSectorReader& reader_;
};

// The rows of the combination list as the check and the builder take them, in displayed order.
std::vector<FragmentNumbers> CombinationRowsAsFragments(const CombinationList& list);

// CHECK: the missing pages of the displayed rows against the file size and the page map.
MissingPageReport CheckCombinationList(const AnalysisState& state, Observer& observer);

// What the build takes besides the chain: the scan's fragments (sectors outside them are where a
// tail the chain does not place may lie), where cluster boundaries can cut pages, whether the
// pages come from a content file (which holds nothing between fragments to search), and the
// free space where tails are looked for too (nullptr: outside the fragments only).
struct ChainBuildInputs {
    const FragmentList& fragments;
    const SplitGrids& splitGrids;
    bool contentFileMode = false;
    const FreeSpaceScope* freeSpace = nullptr;
};

// CREATE MDF: the displayed rows into the file `chooseOutputPath` names, proposed under the name
// recorded in the database.
MdfBuildResult BuildCombinationList(const AnalysisState& state, FragmentSectorReader& reader,
                                    const ChainBuildInputs& inputs, Observer& observer,
                                    const ChooseOutputPath& chooseOutputPath);

} // namespace vorthal
