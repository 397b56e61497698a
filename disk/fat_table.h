// The layout of a FAT32 volume and its first allocation table, read on demand: the entry of a
// cluster, the chain of clusters from a first one, and the free clusters that follow one.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/page_geometry.h"
#include "disk/file_system_record.h"

namespace vorthal {

struct Fat32Geometry {
    SectorNumber volumeStart = 0; // the volume's sector 0, counted in the source
    std::int64_t sectorsPerCluster = 0;
    std::int64_t reservedSectors = 0;
    std::int64_t fatSectors = 0;
    std::int64_t fatCount = 0;
    std::int64_t clusterCount = 0; // clusters 2 .. clusterCount + 1 exist
    std::uint32_t rootCluster = 0;

    std::int64_t ClusterBytes() const { return sectorsPerCluster * static_cast<std::int64_t>(kSectorSize); }
    SectorNumber DataStart() const { return volumeStart + reservedSectors + fatCount * fatSectors; }
    bool IsDataCluster(std::int64_t cluster) const { return cluster >= 2 && cluster < clusterCount + 2; }
    SectorNumber ClusterSector(std::int64_t cluster) const {
        return DataStart() + (cluster - 2) * sectorsPerCluster;
    }
};

// Nothing unless the sector is a FAT32 boot sector of 512-byte sectors whose FATs fit in the
// volume, whose FAT has an entry for every cluster and whose root directory is a data cluster.
std::optional<Fat32Geometry> ReadFat32Geometry(Bytes bootSector, SectorNumber volumeStart);

enum class ChainEnd {
    kComplete,   // the end-of-chain mark came where expected
    kBroken,     // a free, reserved, bad or out-of-range entry, or a loop, before the end
    kUnreadable, // a sector of the FAT could not be read
};

struct ClusterChain {
    std::vector<std::uint32_t> clusters;
    ChainEnd end = ChainEnd::kBroken;
};

class FatTable {
  public:
    FatTable(const Fat32Geometry& geometry, SectorRangeReader read)
        : geometry_(geometry), read_(std::move(read)) {}

    // The entry of a data cluster (28 bits), nothing when its FAT sector cannot be read.
    std::optional<std::uint32_t> Entry(std::uint32_t cluster);
    // The chain from `first`, at most `limit` clusters; kComplete when it ends with an
    // end-of-chain mark within the limit.
    ClusterChain Chain(std::uint32_t first, std::int64_t limit);
    // `first`, then the clusters after it that the FAT marks free, until `count` clusters are
    // taken or the volume ends: where a deleted file's content lies when it was written into
    // the first free clusters from its start.
    ClusterChain FreeClustersFrom(std::uint32_t first, std::int64_t count);

  private:
    static constexpr std::int64_t kBlockSectors = 256;
    struct Block {
        std::int64_t index = -1;
        std::vector<std::uint8_t> bytes;
    };
    const Block* BlockOf(std::int64_t index);

    Fat32Geometry geometry_;
    SectorRangeReader read_;
    Block cached_;
};

// The clusters of a chain as extents of `sectors` sectors of the file from its start.
std::vector<FileExtent> ClusterExtents(const Fat32Geometry& geometry,
                                       const std::vector<std::uint32_t>& clusters, std::int64_t sectors);

} // namespace vorthal
