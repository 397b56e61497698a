/*
 * Collects file-system records from a data source. AddVolume sorts each boot sector into NTFS or
 * FAT32. ReadLiveStructures then reads each FAT32 volume's records at once and gives each NTFS
 * volume's collector its master file table. Inspect passes later-read sectors to those collectors.
 * Records merges the stored FAT records with what each collector holds, so it belongs after the
 * last Inspect.
 */
#include "disk/file_system_record_search.h"

#include <algorithm>

#include "disk/fat32_records.h"

namespace vorthal {

bool FileSystemRecordSearch::AddVolume(SectorNumber volumeStart) {
    std::vector<std::uint8_t> boot(kSectorSize);
    if (!read_(volumeStart, 1, boot.data()))
        return false;
    // NTFS is tried first, so a boot sector that would pass both checks is taken only as NTFS.
    if (const auto ntfs = ReadNtfsGeometry(boot, volumeStart)) {
        ntfs_.push_back({*ntfs, NtfsRecordCollector(*ntfs)});
        return true;
    }
    if (const auto fat32 = ReadFat32Geometry(boot, volumeStart)) {
        fat32_.push_back(*fat32);
        return true;
    }
    return false;
}

void FileSystemRecordSearch::ReadLiveStructures() {
    for (NtfsVolume& volume : ntfs_) {
        // A volume whose master file table fails stays in the list and still takes Inspect calls.
        if (!volume.collector.ReadLiveMft(read_))
            problems_.push_back("NTFS volume at sector " + std::to_string(volume.geometry.volumeStart) +
                                ": the master file table's own record cannot be read");
    }
    for (const Fat32Geometry& volume : fat32_) {
        std::vector<FileSystemRecord> records = ReadFat32Records(volume, read_);
        std::move(records.begin(), records.end(), std::back_inserter(fatRecords_));
    }
}

void FileSystemRecordSearch::Inspect(SectorNumber start, Bytes sectors) {
    for (NtfsVolume& volume : ntfs_)
        volume.collector.Inspect(start, sectors);
}

std::vector<std::pair<SectorNumber, SectorNumber>> FileSystemRecordSearch::SectorRanges() const {
    std::vector<std::pair<SectorNumber, SectorNumber>> ranges;
    // Each range ends at the sector of cluster totalClusters, the first sector past the volume's
    // last cluster.
    for (const NtfsVolume& volume : ntfs_)
        ranges.emplace_back(volume.geometry.volumeStart,
                            volume.geometry.ClusterSector(volume.geometry.totalClusters));
    return ranges;
}

std::vector<FileSystemRecord> FileSystemRecordSearch::Records() const {
    // FAT records come first, then each NTFS volume's records in the order the volumes were added.
    std::vector<FileSystemRecord> records = fatRecords_;
    for (const NtfsVolume& volume : ntfs_) {
        std::vector<FileSystemRecord> found = volume.collector.Records();
        std::move(found.begin(), found.end(), std::back_inserter(records));
    }
    return records;
}

} // namespace vorthal
