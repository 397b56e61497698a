// One request for a range of sectors, and smaller ones only where it fails: a scan and a tail
// search read large ranges at once, and a bad sector must cost neither the rest of the range nor
// a request per sector of it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "scan/source_reads.h"

namespace vorthal {

// Told of the sectors [offset, offset + sectors) of a range, counted from its first sector, that
// could not be read.
using LostSectors = std::function<void(std::int64_t offset, std::int64_t sectors)>;

// Reads `count` sectors from `start` into `destination` in one request. When it fails, the
// range is read again in parts of partSectors[0] sectors, a part that fails in parts of
// partSectors[1], and so on: an unreadable sector costs only the smallest part that holds it,
// and a bad stretch a few more requests, not one per smallest part. `lost` is told of each
// smallest part that failed.
void ReadFallingBackToParts(const SourceSectorReader& read, std::uint8_t* destination, SectorNumber start,
                            std::int64_t count, std::span<const std::int64_t> partSectors,
                            const LostSectors& lost);

} // namespace vorthal
