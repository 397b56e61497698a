// vorthal-cli info: the data source as source selection sees it, and with --free-space the
// clusters in use and free according to the free-space map.
#include <climits>
#include <iostream>

#include "cli/commands.h"
#include "cli/source_choice.h"
#include "disk/boot_sector.h"
#include "disk/free_space_map.h"
#include "disk/source_layout.h"

namespace vorthal::cli {
namespace {

// Without a file system the cluster size prints as 1 and the data start as 0, whatever the state's
// fields hold.
void PrintSource(const SourceContext& context) {
    const SourceControls& controls = context.controls;
    const DataSourceState& state = context.state;
    std::cout << "source: " << controls.edtDataStr << '\n'
              << "kind: " << context.kindText << '\n'
              << "file system: " << (controls.label5.empty() ? "none" : controls.label5) << '\n'
              << "sectors per cluster: " << (state.hasFileSystem ? state.sectorsPerCluster : 1) << '\n'
              << "data start sector: " << (state.hasFileSystem ? state.dataStartSector : 0) << '\n'
              << "size in sectors: " << state.sizeSectors << '\n'
              << "scan begin: " << controls.edtbegin << '\n'
              << "scan end: " << controls.edtend << '\n'
              << "scan step: " << controls.edtsecs << '\n'
              << "free space only: " << (controls.chkfreespaceChecked ? "yes" : "no") << '\n';
}

void PrintFreeSpace(SourceContext& context) {
    const std::string& fileSystem = context.state.fileSystemName;
    // The map is only built for FAT32 and NTFS partitions; anything else stops the command before
    // any reading.
    if (!context.state.hasFileSystem || (fileSystem != kFat32Name && fileSystem != kNtfsName)) {
        throw CommandFailure("--free-space needs a partition with a FAT32 or NTFS file system");
    }
    std::vector<std::uint8_t> transferBuffer(kTransferBufferBytes);
    FreeSpaceMap map;
    if (!BuildFreeSpaceMap(map, {context.access, context.state, context.observer}, transferBuffer)) {
        throw CommandFailure("the free-space map could not be built");
    }
    std::vector<std::uint8_t> bootSector(kSectorSize);
    // One sector is read from sector 0 into a buffer of one sector size; VolumeClusterRange takes
    // the volume's clusters from it.
    if (!context.access.ReadSectors(1, bootSector.data(), 0))
        throw CommandFailure("sector 0 cannot be read");
    const ClusterRange clusters = VolumeClusterRange(bootSector);
    // In use counts the map's set bits over the volume's clusters and free is the rest: 1000
    // clusters with 250 set print 750 free.
    const std::int64_t inUse = map.CountSetBits(clusters.firstCluster, clusters.clusterCount);
    std::cout << "clusters: " << clusters.clusterCount << '\n'
              << "clusters in use: " << inUse << '\n'
              << "clusters free: " << clusters.clusterCount - inUse << '\n';
}

// kNone and any value not listed fall through to "none".
const char* SchemeText(PartitionScheme scheme) {
    switch (scheme) {
    case PartitionScheme::kMbr: return "MBR";
    case PartitionScheme::kGpt: return "GPT";
    case PartitionScheme::kNone: break;
    }
    return "none";
}

// A whole disk: its partition table and, for each partition, what its boot sector says.
void PrintPartitions(SourceContext& context) {
    // Adapts the source's access to the layout reader; ReadSectors takes a 32-bit count, so a
    // larger count is reported as a failed read rather than cut short.
    const DiskSectorReader read = [&context](SectorNumber first, std::int64_t count, std::uint8_t* destination) {
        return count <= INT32_MAX && context.access.ReadSectors(static_cast<std::int32_t>(count), destination, first);
    };
    const Parsed<SourceLayout> layout = ReadDiskLayout(read, context.state.sizeSectors);
    // A layout that cannot be parsed ends the command with the parser's own reason.
    if (!layout) throw CommandFailure("the partition table cannot be read: " + layout.error);
    std::cout << "partition table: " << SchemeText(layout.value->scheme) << '\n';
    for (const SourceRegion& region : layout.value->regions) {
        const std::string& fileSystem = region.fileSystem.fileSystemName;
        std::cout << "partition " << region.partitionNumber << ": start " << region.firstSector << ", size "
                  << region.sectorCount << " sectors, type " << region.type << ", file system "
                  << (fileSystem == kUnrecognisedName ? "not recognised" : fileSystem);
        // The cluster size is printed only when the partition's grid is known; the byte count is
        // multiplied in 64 bits.
        if (region.grid.Known()) {
            std::cout << ", cluster " << region.grid.clusterSectors << " sectors ("
                      << region.grid.clusterSectors * static_cast<std::int64_t>(kSectorSize) << " bytes)";
        }
        std::cout << '\n';
    }
    // Notes from reading the layout follow all partition lines.
    for (const std::string& note : layout.value->notes) std::cout << "note: " << note << '\n';
}

} // namespace

int RunInfo(CLI::App& commandLine, const Arguments& arguments) {
    std::optional<std::string> kind;
    bool freeSpace = false;
    AddKindOption(commandLine, kind);
    commandLine.add_flag("--free-space", freeSpace,
                         "count the clusters in use and free by the free-space map (FAT32 or NTFS)");
    // The source is the one plain argument; the kind option decides, through KindIsPartition, how
    // ChooseSource treats it.
    const Arguments source = ParseCommandLine(commandLine, arguments, 1);
    const std::optional<bool> kindIsPartition = KindIsPartition(kind);
    SourceContext context;
    ChooseSource(context, source[0], kindIsPartition);
    PrintSource(context);
    // The partition table is printed only when the source shows no file system of its own, and it
    // comes before the free-space counts.
    if (!context.state.hasFileSystem) PrintPartitions(context);
    if (freeSpace)
        PrintFreeSpace(context);
    return 0;
}

} // namespace vorthal::cli
