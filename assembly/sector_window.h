// Sectors of the source that a tail search reads at once, with which of them could be read. A
// search reads many small places; one large request per run of wanted sectors costs a fraction
// of the requests the places would need one by one, and a request that fails is read again in
// pieces, so that an unreadable sector costs only the places of its own piece.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/page_geometry.h"
#include "disk/stable_buffer.h"
#include "scan/source_reads.h"

namespace vorthal {

class SectorWindow {
  public:
    SectorNumber First() const { return first_; }
    SectorNumber End() const { return first_ + static_cast<SectorNumber>(readable_.size()); }
    // Whether the sector was wanted and read.
    bool Readable(SectorNumber sector) const { return readable_[static_cast<std::size_t>(sector - first_)]; }
    bool Holds(SectorNumber sector, std::int64_t count) const;
    std::span<const std::uint8_t> At(SectorNumber sector, std::int64_t count) const;

  private:
    friend void ReadSectorWindow(SectorWindow& window, const SourceSectorReader& read, SectorNumber first,
                                 SectorNumber end, const std::vector<bool>& wanted);

    // Grown, never shrunk. A stable read target: a source reads straight into it rather than
    // through its own buffer, which would copy every byte of a pass over the free space again.
    std::optional<StableBuffer> memory_;
    std::uint8_t* bytes_ = nullptr;
    SectorNumber first_ = 0;
    std::vector<bool> readable_; // per sector from first_: wanted and read
};

// Reads the sectors of [first, end) that `wanted` marks (per sector from `first`; empty: all)
// into `window`, whose memory is reused from one call to the next. Wanted runs a few sectors
// apart are read in one request; the sectors between them are not marked readable.
void ReadSectorWindow(SectorWindow& window, const SourceSectorReader& read, SectorNumber first,
                      SectorNumber end, const std::vector<bool>& wanted = {});

} // namespace vorthal
