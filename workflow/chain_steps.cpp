/*
 * Turns the displayed combination list into rows of fragment numbers and passes them to the
 * missing-page check and to the MDF build, both of which look up each page's allocation in the
 * state's page map. The build gets a tail search over sectors read through the given reader only
 * when pages do not come from a content file, widened to free space when the inputs name some.
 */
#include "workflow/chain_steps.h"

#include <optional>

#include "assembly/tail_search.h"

namespace vorthal {

std::vector<FragmentNumbers> CombinationRowsAsFragments(const CombinationList& list) {
    std::vector<FragmentNumbers> rows;
    rows.reserve(list.rows.size());
    for (const CombinationRow& row : list.rows)
        rows.push_back(row.Numbers());
    return rows;
}

MissingPageReport CheckCombinationList(const AnalysisState& state, Observer& observer) {
    const std::vector<FragmentNumbers> rows = CombinationRowsAsFragments(state.combination);
    return CheckMissingPages(
        rows, state.file.sizePages, [&state](std::int32_t page) { return state.pageMap.At(page).allocation; },
        observer);
}

MdfBuildResult BuildCombinationList(const AnalysisState& state, FragmentSectorReader& reader,
                                    const ChainBuildInputs& inputs, Observer& observer,
                                    const ChooseOutputPath& chooseOutputPath) {
    const std::vector<FragmentNumbers> rows = CombinationRowsAsFragments(state.combination);
    std::optional<TailSearch> tailSearch;
    // A content file holds nothing between fragments, so no tail search is made and the build gets
    // nullptr in its place.
    if (!inputs.contentFileMode) {
        tailSearch.emplace(
            [&reader](std::int32_t count, std::uint8_t* destination, SectorNumber first) {
                // The tail search reads `count` sectors from `first` as a fragment starting there,
                // at offset 0.
                return reader.ReadFragmentSectors(first, 0, count, destination);
            },
            FragmentCoverage(inputs.fragments));
        if (inputs.freeSpace != nullptr)
            tailSearch->SearchFreeSpaceToo(*inputs.freeSpace);
    }
    // The allocation lookup and the tail-search pointer refer to locals and to `state`, so this
    // input is valid only until BuildMdf returns.
    const MdfBuildInput input{rows,
                              state.file.fileName,
                              state.file.sizePages,
                              inputs.splitGrids,
                              [&state](std::int64_t page) { return state.pageMap.At(page).allocation; },
                              tailSearch ? &*tailSearch : nullptr};
    return BuildMdf(input, reader, observer, chooseOutputPath);
}

} // namespace vorthal
