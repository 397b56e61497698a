/*
 * Reads a sector range in one request and, on failure, recursively splits it into parts of
 * successively smaller sizes taken from partSectors, reporting only the smallest failed parts.
 */
#include "scan/fallback_reads.h"

#include <algorithm>

namespace vorthal {
namespace {

void ReadPart(const SourceSectorReader& read, std::uint8_t* destination, SectorNumber start,
              std::int64_t offset, std::int64_t count, std::span<const std::int64_t> partSectors,
              const LostSectors& lost) {
    // `offset` counts sectors from `start`, so it is scaled to bytes for the buffer.
    if (read(static_cast<std::int32_t>(count), destination + offset * std::int64_t{kSectorSize},
             start + offset))
        return;
    // With no finer size left, the failed part is reported as lost.
    if (partSectors.empty()) {
        lost(offset, count);
        return;
    }
    // With count 100 and parts {32, 8}, the pieces are 32, 32, 32 and 4, and any failed piece is
    // retried in 8s.
    for (std::int64_t part = offset; part < offset + count; part += partSectors.front())
        ReadPart(read, destination, start, part, std::min(partSectors.front(), offset + count - part),
                 partSectors.subspan(1), lost);
}

} // namespace

void ReadFallingBackToParts(const SourceSectorReader& read, std::uint8_t* destination, SectorNumber start,
                            std::int64_t count, std::span<const std::int64_t> partSectors,
                            const LostSectors& lost) {
    if (count > 0)
        ReadPart(read, destination, start, 0, count, partSectors, lost);
}

} // namespace vorthal
