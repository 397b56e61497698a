/*
 * Reads the layout of a FAT32 volume from its boot sector and reads its first allocation table on
 * demand. FatTable::Entry loads FAT sectors in blocks of 256 through BlockOf, which keeps the most
 * recent block only. Chain follows entries from one cluster, and FreeClustersFrom scans forward
 * for free entries. ClusterExtents maps a list of clusters to sector extents of a file, merging
 * clusters that lie next to each other.
 */
#include "disk/fat_table.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace vorthal {
namespace {

// The top 4 bits of a FAT32 entry are not part of its value.
constexpr std::uint32_t kEntryMask = 0x0FFFFFFF;
constexpr std::uint32_t kBadCluster = 0x0FFFFFF7;
constexpr std::uint32_t kEndOfChain = 0x0FFFFFF8;
// 128 entries of 4 bytes per 512-byte sector.
constexpr std::int64_t kEntriesPerSector = static_cast<std::int64_t>(kSectorSize / 4);

std::int64_t TotalSectors(Bytes bootSector) {
    const std::uint16_t small = LoadLE16(bootSector.data() + 19);
    // The 16-bit total is used when it is non-zero, otherwise the 32-bit one.
    return small != 0 ? small : static_cast<std::int64_t>(LoadLE32(bootSector.data() + 32));
}

} // namespace

std::optional<Fat32Geometry> ReadFat32Geometry(Bytes bootSector, SectorNumber volumeStart) {
    // Byte 82 holds the FAT32 type text and byte 11 the bytes per sector, which must equal
    // kSectorSize.
    if (bootSector.size() < kSectorSize || std::memcmp(bootSector.data() + 82, "FAT32", 5) != 0 ||
        LoadLE16(bootSector.data() + 11) != kSectorSize || volumeStart < 0)
        return std::nullopt;
    Fat32Geometry geometry;
    geometry.volumeStart = volumeStart;
    geometry.sectorsPerCluster = bootSector[13];
    geometry.reservedSectors = LoadLE16(bootSector.data() + 14);
    geometry.fatCount = bootSector[16];
    geometry.fatSectors = LoadLE32(bootSector.data() + 36);
    geometry.rootCluster = LoadLE32(bootSector.data() + 44);
    const std::int64_t total = TotalSectors(bootSector);
    // Example: 1000000 sectors, 32 reserved and 2 FATs of 7800 sectors leave 984368 data sectors;
    // at 8 per cluster that is 123046 clusters.
    const std::int64_t dataSectors =
        total - geometry.reservedSectors - geometry.fatCount * geometry.fatSectors;
    if (geometry.sectorsPerCluster == 0 || geometry.reservedSectors == 0 || geometry.fatCount == 0 ||
        geometry.fatSectors == 0 || dataSectors <= 0)
        return std::nullopt;
    geometry.clusterCount = dataSectors / geometry.sectorsPerCluster;
    // The FAT must hold entries 0 and 1 plus one per data cluster: 7800 × 128 = 998400 entries
    // cover 123048 in the example.
    if (geometry.fatSectors * kEntriesPerSector < geometry.clusterCount + 2 ||
        !geometry.IsDataCluster(geometry.rootCluster))
        return std::nullopt;
    return geometry;
}

const FatTable::Block* FatTable::BlockOf(std::int64_t index) {
    if (cached_.index == index)
        return &cached_;
    // Block 2 covers FAT sectors 512 to 767; the last block is shorter when the FAT ends sooner.
    const std::int64_t first = index * kBlockSectors;
    const std::int64_t count = std::min(kBlockSectors, geometry_.fatSectors - first);
    // The cache is marked empty before reading, so a failed read leaves no block that looks valid.
    cached_.index = -1;
    cached_.bytes.resize(static_cast<std::size_t>(count) * kSectorSize);
    // count is 0 or less for a block past the FAT's end.
    if (count <= 0 ||
        !read_(geometry_.volumeStart + geometry_.reservedSectors + first, count, cached_.bytes.data()))
        return nullptr;
    cached_.index = index;
    return &cached_;
}

std::optional<std::uint32_t> FatTable::Entry(std::uint32_t cluster) {
    if (!geometry_.IsDataCluster(cluster))
        return std::nullopt;
    // Example: cluster 300 lies in FAT sector 2 of block 0, at entry 2 × 128 + 44 = 300 of the
    // block.
    const std::int64_t sector = cluster / kEntriesPerSector;
    const Block* block = BlockOf(sector / kBlockSectors);
    if (block == nullptr)
        return std::nullopt;
    const auto offset =
        static_cast<std::size_t>((sector % kBlockSectors) * kEntriesPerSector + cluster % kEntriesPerSector);
    return LoadLE32(block->bytes.data() + offset * 4) & kEntryMask;
}

ClusterChain FatTable::Chain(std::uint32_t first, std::int64_t limit) {
    ClusterChain chain;
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t cluster = first;
    // A chain that reaches the limit without an end mark keeps the default kBroken.
    while (static_cast<std::int64_t>(chain.clusters.size()) < limit) {
        // The seen set stops a looping chain; such a chain, or one that leaves the data clusters,
        // ends as kBroken.
        if (!geometry_.IsDataCluster(cluster) || !seen.insert(cluster).second)
            return chain; // out of range or a loop
        const std::optional<std::uint32_t> next = Entry(cluster);
        if (!next) {
            chain.end = ChainEnd::kUnreadable;
            return chain;
        }
        chain.clusters.push_back(cluster);
        // Any value from 0x0FFFFFF8 up ends the chain.
        if (*next >= kEndOfChain) {
            chain.end = ChainEnd::kComplete;
            return chain;
        }
        // A free or bad entry ends the chain; other non-data values fail the range check on the
        // next pass.
        if (*next == 0 || *next == kBadCluster)
            return chain;
        cluster = *next;
    }
    return chain;
}

ClusterChain FatTable::FreeClustersFrom(std::uint32_t first, std::int64_t count) {
    ClusterChain chain;
    for (std::int64_t cluster = first; geometry_.IsDataCluster(cluster); ++cluster) {
        if (static_cast<std::int64_t>(chain.clusters.size()) == count)
            break;
        // The first cluster is taken whatever its entry holds; only later ones must be free.
        if (cluster != first) {
            const std::optional<std::uint32_t> entry = Entry(static_cast<std::uint32_t>(cluster));
            if (!entry) {
                chain.end = ChainEnd::kUnreadable;
                return chain;
            }
            // Clusters in use are skipped, and the scan goes on past them.
            if (*entry != 0)
                continue;
        }
        chain.clusters.push_back(static_cast<std::uint32_t>(cluster));
    }
    // kBroken when the volume ends before count clusters are found.
    chain.end =
        static_cast<std::int64_t>(chain.clusters.size()) == count ? ChainEnd::kComplete : ChainEnd::kBroken;
    return chain;
}

std::vector<FileExtent> ClusterExtents(const Fat32Geometry& geometry,
                                       const std::vector<std::uint32_t>& clusters, std::int64_t sectors) {
    std::vector<FileExtent> extents;
    std::int64_t fileSector = 0;
    for (const std::uint32_t cluster : clusters) {
        if (fileSector >= sectors)
            break;
        // The last cluster contributes only the sectors left: 10 sectors at 8 per cluster give 8
        // and then 2.
        const std::int64_t take = std::min(geometry.sectorsPerCluster, sectors - fileSector);
        const SectorNumber start = geometry.ClusterSector(cluster);
        // Clusters that follow each other on disk join the previous extent: clusters 5 and 6 make
        // one extent of 16 sectors at 8 sectors per cluster.
        if (!extents.empty() && extents.back().startSector + extents.back().sectors == start)
            extents.back().sectors += take;
        else
            extents.push_back({fileSector, start, take, false});
        fileSector += take;
    }
    return extents;
}

} // namespace vorthal
