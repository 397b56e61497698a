// The layout of an NTFS volume that its file records are read and checked with, from the
// volume's boot sector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "base/page_geometry.h"

namespace vorthal {

struct NtfsGeometry {
    SectorNumber volumeStart = 0; // the volume's sector 0, counted in the source
    std::int64_t sectorsPerCluster = 0;
    std::int64_t totalClusters = 0;
    std::int64_t mftCluster = 0;
    std::size_t recordBytes = 0; // one file record: 1,024 bytes on every volume made today

    std::int64_t ClusterBytes() const { return sectorsPerCluster * static_cast<std::int64_t>(kSectorSize); }
    // The source sector where a cluster of the volume begins.
    SectorNumber ClusterSector(std::int64_t cluster) const {
        return volumeStart + cluster * sectorsPerCluster;
    }
};

// Nothing unless the sector is an NTFS boot sector of 512-byte sectors whose cluster size,
// size, $MFT location and file record size are possible.
std::optional<NtfsGeometry> ReadNtfsGeometry(Bytes bootSector, SectorNumber volumeStart);

} // namespace vorthal
