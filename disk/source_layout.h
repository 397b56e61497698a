// The layout of a data source as the repair of split pages needs it: the regions of the source
// (the partitions of a whole disk, or the one partition that is the source) and, for each, the
// grid of its file system's clusters. A page of a database file can only be cut where one
// cluster ends and the next begins, so the grid says where to look for the cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/page_geometry.h"
#include "disk/boot_sector.h"
#include "disk/partition_table.h"

namespace vorthal {

// Cluster boundaries at origin + k x clusterSectors, for every whole k.
struct ClusterGrid {
    std::int64_t clusterSectors = 0; // 0: not known
    SectorNumber origin = 0;

    bool Known() const { return clusterSectors > 0; }
    bool IsBoundary(SectorNumber sector) const;
    bool operator==(const ClusterGrid&) const = default;
};

struct SourceRegion {
    int partitionNumber = 0; // 0 for a source that is itself one partition
    SectorNumber firstSector = 0;
    SectorNumber sectorCount = 0;
    std::string type;            // the partition type as the table gives it; empty for a partition source
    BootSectorLayout fileSystem; // its boot sector; sectors counted from the region's first sector
    ClusterGrid grid;            // in sectors of the source

    bool Contains(SectorNumber sector) const { return sector >= firstSector && sector - firstSector < sectorCount; }
};

struct SourceLayout {
    PartitionScheme scheme = PartitionScheme::kNone;
    std::vector<SourceRegion> regions; // by first sector
    std::vector<std::string> notes;    // damage passed over while reading the table

    const SourceRegion* RegionAt(SectorNumber sector) const;
    // The grid of the region holding `sector`; not known outside every region.
    ClusterGrid GridAt(SectorNumber sector) const;
};

// The grid that a boot sector gives a region starting at `firstSector`: FAT32 clusters begin at
// the data start sector, NTFS clusters at the region's first sector; none for anything else.
ClusterGrid FileSystemGrid(const BootSectorLayout& fileSystem, SectorNumber firstSector);

// A source that is one partition: a single region over all of it.
SourceLayout PartitionSourceLayout(const BootSectorLayout& fileSystem, SectorNumber sizeSectors);

// A whole disk: its partition table and the boot sector of every partition. A boot sector that
// cannot be read leaves its region without a file system (and a note).
Parsed<SourceLayout> ReadDiskLayout(const DiskSectorReader& read, SectorNumber diskSectors);

} // namespace vorthal
