/*
 * Builds and queries the cluster grids of a source's regions. For a whole disk, ReadDiskLayout
 * reads the partition table, then the boot sector of each partition, and turns each into a grid
 * counted in sectors of the disk through FileSystemGrid. A single-partition source gets one region
 * starting at sector 0. Lookups go through RegionAt and then GridAt, which give an unknown grid
 * outside every region.
 */
#include "disk/source_layout.h"

#include <array>

namespace vorthal {

bool ClusterGrid::IsBoundary(SectorNumber sector) const {
    if (!Known()) return false;
    // Example: origin 2048 and cluster 8 make 2064 a boundary (16 % 8 is 0) but not 2065. C++
    // keeps the sign of the remainder, so a sector before the origin counts as a boundary only at
    // an exact multiple.
    const std::int64_t offset = (sector - origin) % clusterSectors;
    return offset == 0;
}

const SourceRegion* SourceLayout::RegionAt(SectorNumber sector) const {
    // Regions are searched in order, and the first one that contains the sector wins.
    for (const SourceRegion& region : regions)
        if (region.Contains(sector)) return &region;
    return nullptr;
}

ClusterGrid SourceLayout::GridAt(SectorNumber sector) const {
    const SourceRegion* region = RegionAt(sector);
    return region != nullptr ? region->grid : ClusterGrid{};
}

ClusterGrid FileSystemGrid(const BootSectorLayout& fileSystem, SectorNumber firstSector) {
    const bool known = fileSystem.fileSystemName == kFat32Name || fileSystem.fileSystemName == kNtfsName;
    // A cluster is a power of two of sectors; anything else is a damaged or foreign boot sector.
    const std::int64_t cluster = fileSystem.sectorsPerCluster;
    // cluster & (cluster - 1) clears the lowest set bit. For 8 that gives 8 & 7 = 0, which passes;
    // for 6 it gives 6 & 5 = 4, which is rejected.
    if (!known || cluster <= 0 || (cluster & (cluster - 1)) != 0) return {};
    return {fileSystem.sectorsPerCluster, firstSector + fileSystem.dataStartSector};
}

SourceLayout PartitionSourceLayout(const BootSectorLayout& fileSystem, SectorNumber sizeSectors) {
    SourceLayout layout;
    SourceRegion region;
    region.sectorCount = sizeSectors;
    region.fileSystem = fileSystem;
    // The region starts at sector 0, so the grid's origin is the data start sector itself.
    region.grid = FileSystemGrid(fileSystem, 0);
    layout.regions.push_back(region);
    return layout;
}

Parsed<SourceLayout> ReadDiskLayout(const DiskSectorReader& read, SectorNumber diskSectors) {
    const Parsed<PartitionTable> table = ReadPartitionTable(read, diskSectors);
    if (!table) return Parsed<SourceLayout>::Fail(table.error);
    SourceLayout layout;
    layout.scheme = table.value->scheme;
    layout.notes = table.value->notes;
    for (const Partition& partition : table.value->partitions) {
        SourceRegion region;
        region.partitionNumber = partition.number;
        region.firstSector = partition.firstSector;
        region.sectorCount = partition.sectorCount;
        region.type = partition.type;
        std::array<std::uint8_t, kSectorSize> boot{};
        // If the boot sector cannot be read, the region is still added, with a default file system
        // and an unknown grid.
        if (read(partition.firstSector, 1, boot.data())) {
            region.fileSystem = ParseBootSectorBytes(boot);
            region.grid = FileSystemGrid(region.fileSystem, partition.firstSector);
        } else {
            layout.notes.push_back("partition " + std::to_string(partition.number) +
                                   ": boot sector cannot be read");
        }
        layout.regions.push_back(region);
    }
    return {layout, {}};
}

} // namespace vorthal
