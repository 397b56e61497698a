/*
 * Walks a FAT32 volume's directories breadth first from the root cluster and lists files whose
 * size HasDatabaseFileSize accepts. Run takes a directory from queue_ and reads its clusters with
 * ReadDirectory through the FatTable. It then parses the entries, and TakeEntry queues
 * subdirectories and turns fitting files into records with FileRecord. seen_ holds the first
 * clusters already queued, so a directory reached twice or through a loop is read once, and
 * deletion is inherited by everything below a deleted directory.
 */
#include "disk/fat32_records.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "disk/fat_directory.h"

namespace vorthal {
namespace {

// The largest directory FAT allows: 65,536 entries of 32 bytes.
constexpr std::int64_t kLargestDirectoryBytes = 65536 * 32;
// A directory at this depth is still read, but no subdirectory of it is queued.
constexpr int kDeepestDirectory = 64;

struct DirectoryToRead {
    std::uint32_t firstCluster = 0;
    bool deleted = false;
    std::string path;
    int depth = 0;
};

class Fat32Walk {
  public:
    Fat32Walk(const Fat32Geometry& geometry, const SectorRangeReader& read)
        : geometry_(geometry), read_(read), fat_(geometry, read) {}

    std::vector<FileSystemRecord> Run();

  private:
    std::vector<std::uint8_t> ReadDirectory(const DirectoryToRead& directory);
    void TakeEntry(const FatDirectoryEntry& entry, const DirectoryToRead& directory);
    FileSystemRecord FileRecord(const FatDirectoryEntry& entry, const DirectoryToRead& directory);

    const Fat32Geometry& geometry_;
    const SectorRangeReader& read_;
    FatTable fat_;
    std::deque<DirectoryToRead> queue_;
    std::unordered_set<std::uint32_t> seen_;
    std::vector<FileSystemRecord> records_;
};

std::vector<FileSystemRecord> Fat32Walk::Run() {
    // The root has an empty path, so its entries get paths such as "/NAME".
    queue_.push_back({geometry_.rootCluster, false, "", 0});
    seen_.insert(geometry_.rootCluster);
    while (!queue_.empty()) {
        const DirectoryToRead directory = queue_.front();
        queue_.pop_front();
        const std::vector<std::uint8_t> content = ReadDirectory(directory);
        for (const FatDirectoryEntry& entry : ParseFatDirectory(content))
            TakeEntry(entry, directory);
    }
    return std::move(records_);
}

// The directory's clusters as far as they can be read: a live one along its chain, a deleted
// one its first cluster only (its chain is gone).
std::vector<std::uint8_t> Fat32Walk::ReadDirectory(const DirectoryToRead& directory) {
    // Live directories are read up to the largest size FAT allows: 4096-byte clusters give 2097152
    // / 4096 = 512 clusters. The max keeps at least one cluster when a cluster is larger than that
    // size.
    const std::int64_t limit =
        directory.deleted ? 1 : std::max<std::int64_t>(1, kLargestDirectoryBytes / geometry_.ClusterBytes());
    const ClusterChain chain = fat_.Chain(directory.firstCluster, limit);
    std::vector<std::uint8_t> content;
    std::vector<std::uint32_t> clusters = chain.clusters;
    // A deleted directory's first cluster is read even when the FAT sector holding its entry
    // cannot be read and the chain comes back empty.
    if (clusters.empty() && directory.deleted)
        clusters.push_back(directory.firstCluster);
    for (const std::uint32_t cluster : clusters) {
        const std::size_t at = content.size();
        content.resize(at + static_cast<std::size_t>(geometry_.ClusterBytes()));
        // A failed read drops that cluster and ends the content at the clusters read before it.
        if (!read_(geometry_.ClusterSector(cluster), geometry_.sectorsPerCluster, content.data() + at)) {
            content.resize(at);
            break;
        }
    }
    return content;
}

void Fat32Walk::TakeEntry(const FatDirectoryEntry& entry, const DirectoryToRead& directory) {
    // Dot entries would queue the directory itself or its parent; entries with no valid first
    // cluster have no content to follow.
    if (entry.IsDotEntry() || !geometry_.IsDataCluster(entry.firstCluster))
        return;
    const std::string path = directory.path + "/" + entry.name;
    if (entry.IsDirectory()) {
        // seen_.insert fails for a first cluster met before, so only the first entry naming a
        // cluster is queued.
        if (directory.depth < kDeepestDirectory && seen_.insert(entry.firstCluster).second)
            queue_.push_back(
                {entry.firstCluster, entry.deleted || directory.deleted, path, directory.depth + 1});
        return;
    }
    if (HasDatabaseFileSize(entry.sizeBytes))
        records_.push_back(FileRecord(entry, directory));
}

FileSystemRecord Fat32Walk::FileRecord(const FatDirectoryEntry& entry, const DirectoryToRead& directory) {
    FileSystemRecord record;
    record.kind = RecordKind::kFatDirectoryEntry;
    record.name = entry.name;
    record.sizeBytes = entry.sizeBytes;
    record.inUse = !entry.deleted && !directory.deleted;
    record.location = "directory entry " + directory.path + "/" + entry.name + " at cluster " +
                      std::to_string(directory.firstCluster) + " offset " + std::to_string(entry.offset);
    // Size rounds up to whole sectors and then whole clusters: 5000 bytes give 10 sectors, and
    // with 8 sectors per cluster 2 clusters.
    const std::int64_t sectors = (record.sizeBytes + static_cast<std::int64_t>(kSectorSize) - 1) /
                                 static_cast<std::int64_t>(kSectorSize);
    const std::int64_t needed = (sectors + geometry_.sectorsPerCluster - 1) / geometry_.sectorsPerCluster;
    ClusterChain chain = fat_.Chain(entry.firstCluster, needed);
    const bool whole =
        chain.end == ChainEnd::kComplete && static_cast<std::int64_t>(chain.clusters.size()) == needed;
    // A live file keeps its chain even when it is incomplete; a deleted one keeps it only when it
    // is whole, otherwise its extents are assumed from free clusters.
    if (!record.inUse && !whole) {
        chain = fat_.FreeClustersFrom(entry.firstCluster, needed);
        record.extentSource = ExtentSource::kAssumed;
    }
    // ClusterExtents stops at the file's sector count, so a longer chain adds nothing past the
    // end.
    record.extents = ClusterExtents(geometry_, chain.clusters, sectors);
    return record;
}

} // namespace

std::vector<FileSystemRecord> ReadFat32Records(const Fat32Geometry& geometry, const SectorRangeReader& read) {
    return Fat32Walk(geometry, read).Run();
}

} // namespace vorthal
