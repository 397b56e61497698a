// What a file system still records of a file: its name, its size and where its content lies,
// as a list of extents in sectors of the data source. NTFS file records and FAT directory
// entries are read into this one form, so placing a file by its record does not depend on
// the file system it came from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/page_geometry.h"

namespace vorthal {

// Reads `count` sectors at `start` of the data source into `destination`; true only when all
// of them arrived.
using SectorRangeReader =
    std::function<bool(SectorNumber start, std::int64_t count, std::uint8_t* destination)>;

// `sectors` sectors of the file, beginning at sector `fileSector` of the file, lie at
// `startSector` of the source; a sparse extent has no sectors on disk.
struct FileExtent {
    std::int64_t fileSector = 0;
    SectorNumber startSector = 0;
    std::int64_t sectors = 0;
    bool sparse = false;
};

enum class RecordKind { kNtfsFileRecord, kFatDirectoryEntry };

enum class ExtentSource {
    kRecorded, // the record lists every extent: an NTFS run list, an intact FAT chain
    kAssumed,  // a deleted FAT entry: the free clusters from its first cluster on, as the file needs
};

struct FileSystemRecord {
    RecordKind kind = RecordKind::kNtfsFileRecord;
    std::string name;
    std::int64_t sizeBytes = 0;
    bool inUse = false;
    std::string location; // where the record itself was found, for the operator
    ExtentSource extentSource = ExtentSource::kRecorded;
    std::vector<FileExtent> extents; // in file order, without gaps between them

    // The sectors the extents cover, from the file's start.
    std::int64_t CoveredSectors() const {
        return extents.empty() ? 0 : extents.back().fileSector + extents.back().sectors;
    }
    // Where the file's first sector lies; -1 when the extents do not place it.
    SectorNumber FirstSector() const {
        return extents.empty() || extents.front().sparse ? -1 : extents.front().startSector;
    }
};

// Reads `count` sectors of the file from its sector `fileSector` on through its extents; sparse
// sectors read as zeros. False when a sector lies outside the extents or cannot be read.
bool ReadFileSectors(const std::vector<FileExtent>& extents, std::int64_t fileSector, std::int64_t count,
                     std::uint8_t* destination, const SectorRangeReader& read);

// Database files are whole 8 KiB pages, at least two of them (the file header page and the
// first page-free-space page); records of other sizes are not kept.
inline bool HasDatabaseFileSize(std::int64_t sizeBytes) {
    return sizeBytes >= 2 * static_cast<std::int64_t>(kPageSize) &&
           sizeBytes % static_cast<std::int64_t>(kPageSize) == 0;
}

} // namespace vorthal
