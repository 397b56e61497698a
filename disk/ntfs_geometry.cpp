/*
 * Checks that a boot sector is NTFS with 512-byte sectors, then derives the cluster size, cluster
 * count, the table's first cluster and the file record size from it. Any value that could not fit
 * the volume or would overflow is rejected.
 */
#include "disk/ntfs_geometry.h"

#include <cstring>
#include <limits>

#include "disk/boot_sector.h"

namespace vorthal {
namespace {

// Record sizes are written as clusters when positive, as a power of two in bytes when negative.
std::optional<std::size_t> RecordBytes(std::int8_t value, std::int64_t clusterBytes) {
    std::int64_t bytes = 0;
    // A positive value counts clusters. A negative value is a power-of-two exponent, so -10 gives
    // 1,024 bytes. Zero and values of -31 or below leave bytes at 0, which the range test rejects.
    if (value > 0)
        bytes = value * clusterBytes;
    else if (value < 0 && value > -31)
        bytes = std::int64_t{1} << -value;
    if (bytes < static_cast<std::int64_t>(kSectorSize) || bytes > 65536 ||
        bytes % static_cast<std::int64_t>(kSectorSize) != 0)
        return std::nullopt;
    return static_cast<std::size_t>(bytes);
}

} // namespace

std::optional<NtfsGeometry> ReadNtfsGeometry(Bytes bootSector, SectorNumber volumeStart) {
    if (bootSector.size() < kSectorSize || std::memcmp(bootSector.data() + 3, "NTFS    ", 8) != 0 ||
        LoadLE16(bootSector.data() + 11) != kSectorSize || volumeStart < 0)
        return std::nullopt;
    const BootSectorLayout layout = ParseBootSectorBytes(bootSector);
    const std::int64_t totalSectors = LoadLE64Signed(bootSector.data() + 40);
    // The bound ensures that volumeStart plus totalSectors times 512 fits in int64.
    if (layout.sectorsPerCluster <= 0 || totalSectors <= 0 ||
        totalSectors >
            (std::numeric_limits<std::int64_t>::max() - volumeStart) / static_cast<std::int64_t>(kSectorSize))
        return std::nullopt;
    NtfsGeometry geometry;
    geometry.volumeStart = volumeStart;
    geometry.sectorsPerCluster = layout.sectorsPerCluster;
    // Division drops a trailing partial cluster, so 1,001 sectors at 8 per cluster give 125
    // clusters.
    geometry.totalClusters = totalSectors / layout.sectorsPerCluster;
    geometry.mftCluster = layout.mftCluster;
    if (geometry.mftCluster < 0 || geometry.mftCluster >= geometry.totalClusters)
        return std::nullopt;
    const auto recordBytes = RecordBytes(static_cast<std::int8_t>(bootSector[64]), geometry.ClusterBytes());
    if (!recordBytes)
        return std::nullopt;
    geometry.recordBytes = *recordBytes;
    return geometry;
}

} // namespace vorthal
