/*
 * Picks a successor by file-system records: AskSuccessor walks the candidates sharing the first
 * one's begin page and takes the first one that some record places at its fragment's begin page
 * and start sector.
 */
#include "analysis/record_successor.h"

#include "analysis/line_parts.h"
#include "analysis/record_placement.h"

namespace vorthal {

bool RecordGuidedChooser::PlacedByARecord(std::size_t position) const {
    const std::optional<FragmentNumbers> numbers = EntryFragment(fragments_, index_[position]);
    if (!numbers)
        return false;
    for (const FileSystemRecord* record : records_) {
        if (RecordPlacesPageAt(*record, numbers->beginPage, numbers->startSector))
            return true;
    }
    return false;
}

std::optional<std::size_t> RecordGuidedChooser::AskSuccessor(std::span<const std::size_t> candidates,
                                                             std::int32_t /*currentLine*/) {
    if (candidates.empty())
        return std::nullopt;
    const std::int32_t firstBegin = index_[candidates.front()].beginPage;
    for (const std::size_t position : candidates) {
        // A different begin page ends the walk, so candidates at pages 8, 8, 9 try only the two at
        // 8.
        if (index_[position].beginPage != firstBegin)
            break;
        if (PlacedByARecord(position))
            return position;
    }
    return std::nullopt;
}

} // namespace vorthal
