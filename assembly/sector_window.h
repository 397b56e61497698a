// Sectors of the source that a tail search reads at once, with which of them could be read. A
// search reads many small places; one large request per run of wanted sectors costs a fraction
// of the requests the places would need one by one, and a request that fails is read again in
// pieces, so that an unreadable sector costs only the places of its own piece.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/page_geometry.h"
#include "scan/source_reads.h"

namespace vorthal {

struct SectorWindow {
    SectorNumber first = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<bool> readable; // per sector from `first`: wanted and read

    SectorNumber End() const { return first + static_cast<SectorNumber>(readable.size()); }
    bool Holds(SectorNumber sector, std::int64_t count) const;
    std::span<const std::uint8_t> At(SectorNumber sector, std::int64_t count) const;
};

// Reads the sectors of [first, end) that `wanted` marks (per sector from `first`; empty: all)
// into `window`, whose memory is reused from one call to the next. Wanted runs a few sectors
// apart are read in one request; the sectors between them are not marked readable.
void ReadSectorWindow(SectorWindow& window, const SourceSectorReader& read, SectorNumber first,
                      SectorNumber end, const std::vector<bool>& wanted = {});

} // namespace vorthal
