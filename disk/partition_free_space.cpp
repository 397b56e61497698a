/*
 * Builds the free-space map of one partition by showing the shared map builder a device that
 * starts at the partition's first byte and is as long as the partition. PartitionOpener opens the
 * whole disk through the caller's opener and wraps it in that view. PartitionSource fills a source
 * state from the region's file-system fields. BuildPartitionFreeSpaceMap hands both to
 * SectorAccess, so every FAT or $Bitmap sector it asks for is numbered from the partition's start.
 */
#include "disk/partition_free_space.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "disk/boot_sector.h"
#include "disk/sector_access.h"

namespace vorthal {
namespace {

// The bytes of a partition, from its first byte, of a device that holds it.
class PartitionDevice final : public SectorDevice {
  public:
    PartitionDevice(std::unique_ptr<SectorDevice> disk, std::int64_t firstByte, std::int64_t sizeBytes)
        : disk_(std::move(disk)), firstByte_(firstByte), sizeBytes_(sizeBytes) {}

    std::int64_t ReadAt(std::int64_t byteOffset, MutableBytes destination) override {
        // Offsets outside the partition read nothing, so no read can reach bytes of another
        // partition.
        if (byteOffset < 0 || byteOffset >= sizeBytes_)
            return 0;
        // Clips each read at the partition's end: with sizeBytes_ 1024, a 512-byte read at offset
        // 1000 asks the disk for only 24 bytes.
        const auto inside = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(destination.size()), sizeBytes_ - byteOffset));
        return disk_->ReadAt(firstByte_ + byteOffset, destination.first(inside));
    }
    std::int64_t SizeBytes() const override { return sizeBytes_; }
    // The partition keeps the sector size the disk reports.
    std::uint32_t ReportedSectorSize() const override { return disk_->ReportedSectorSize(); }

  private:
    std::unique_ptr<SectorDevice> disk_;
    std::int64_t firstByte_;
    std::int64_t sizeBytes_;
};

class PartitionOpener final : public DeviceOpener {
  public:
    PartitionOpener(DeviceOpener& disks, const SourceRegion& region) : disks_(disks), region_(region) {}

    std::unique_ptr<SectorDevice> OpenPath(const std::string& path) override {
        std::unique_ptr<SectorDevice> disk = disks_.OpenPath(path);
        if (!disk)
            return nullptr;
        // Bounds in bytes come from sector numbers times kSectorSize: firstSector 2048 starts at
        // byte 1,048,576.
        return std::make_unique<PartitionDevice>(std::move(disk),
                                                 region_.firstSector * std::int64_t{kSectorSize},
                                                 region_.sectorCount * std::int64_t{kSectorSize});
    }
    // Only OpenPath gives a device here; a numbered volume is never opened through a partition.
    std::unique_ptr<SectorDevice> OpenVolume(int) override { return nullptr; }

  private:
    DeviceOpener& disks_;
    // Held by reference, so the region must outlive the opener, as it does within
    // BuildPartitionFreeSpaceMap.
    const SourceRegion& region_;
};

// The partition as source selection describes a partition source.
DataSourceState PartitionSource(const SourceRegion& region, const std::string& diskPath) {
    DataSourceState state;
    state.sourceChosen = true;
    state.devicePath = diskPath;
    state.sizeSectors = region.sectorCount;
    // Bounding reads at the sector count keeps every read inside the partition.
    state.readBound = region.sectorCount;
    state.hasFileSystem = true;
    state.fileSystemName = region.fileSystem.fileSystemName;
    state.sectorsPerCluster = region.fileSystem.sectorsPerCluster;
    state.fileSystemClusterSectors = region.fileSystem.sectorsPerCluster;
    state.dataStartSector = region.fileSystem.dataStartSector;
    state.fatReservedSectors = region.fileSystem.fatReservedSectors;
    state.fatSectors = region.fileSystem.fatSectors;
    state.mftCluster = region.fileSystem.mftCluster;
    return state;
}

} // namespace

bool BuildPartitionFreeSpaceMap(FreeSpaceMap& map, const SourceRegion& region, const std::string& diskPath,
                                DeviceOpener& opener, Observer& observer, MutableBytes transferBuffer) {
    // Cleared first, so every false return leaves an empty map.
    map.bytes().clear();
    const std::string& name = region.fileSystem.fileSystemName;
    // Returns before anything is opened or shown, which is why these cases leave no message.
    if ((name != kFat32Name && name != kNtfsName) || region.sectorCount <= 0)
        return false;
    const DataSourceState state = PartitionSource(region, diskPath);
    PartitionOpener partitions(opener, region);
    SectorAccess access(state, partitions);
    return BuildFreeSpaceMap(map, {access, state, observer}, transferBuffer);
}

} // namespace vorthal
