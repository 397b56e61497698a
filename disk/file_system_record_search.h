// The search for what the file systems of a data source still record of database-sized
// files. Each volume is read for its live structures (the NTFS master file table, the FAT32
// directory tree); NTFS volumes are also searched for file records anywhere else, in sectors
// that are read anyway (the scan's windows) or in a pass of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "disk/fat_table.h"
#include "disk/file_system_record.h"
#include "disk/ntfs_records.h"

namespace vorthal {

class FileSystemRecordSearch {
  public:
    explicit FileSystemRecordSearch(SectorRangeReader read) : read_(std::move(read)) {}

    // Takes the volume whose boot sector lies at `volumeStart`; false when it is neither an
    // NTFS nor a FAT32 volume (or its boot sector cannot be read).
    bool AddVolume(SectorNumber volumeStart);
    // The live structures of every volume taken.
    void ReadLiveStructures();
    // Sectors read elsewhere, `sectors` whole ones from `start` on. Called by one thread at a
    // time; Records() only after the last call.
    void Inspect(SectorNumber start, Bytes sectors);
    // Whether Inspect can find anything: there is an NTFS volume.
    bool SearchesSectors() const { return !ntfs_.empty(); }
    // The sectors Inspect has to see, one range [first, end) per NTFS volume.
    std::vector<std::pair<SectorNumber, SectorNumber>> SectorRanges() const;

    std::vector<FileSystemRecord> Records() const;
    // What went wrong on the way, one line each, for the log.
    const std::vector<std::string>& Problems() const { return problems_; }

  private:
    struct NtfsVolume {
        NtfsGeometry geometry;
        NtfsRecordCollector collector;
    };
    SectorRangeReader read_;
    std::vector<NtfsVolume> ntfs_;
    std::vector<Fat32Geometry> fat32_;
    std::vector<FileSystemRecord> fatRecords_;
    std::vector<std::string> problems_;
};

} // namespace vorthal
