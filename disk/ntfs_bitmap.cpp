/*
 * Locates the $Bitmap file record at a fixed sector past the start of the master file table and
 * reads its two sectors. It then walks the record's attributes to the non-resident $DATA
 * attribute, decodes that attribute's run list and appends each run's sectors to the free-space
 * map in run order. FindDataAttribute and DecodeDataRuns work only on the record's bytes.
 * AppendBitmapRun and ReadNtfsBitmap read through sources.access, and on failure they show a
 * message through sources.observer and return false.
 */
#include "disk/ntfs_bitmap.h"

#include <algorithm>
#include <limits>
#include <string>

namespace vorthal {
namespace {

constexpr std::uint32_t kDataAttributeType = 0x80;
constexpr std::uint32_t kEndMarker = 0xFFFFFFFF;
// The $Bitmap file is record 6; records are 1,024 bytes, two sectors.
constexpr SectorNumber kBitmapRecordSector = 12;
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// True when a times b fits in int64. With b of 8, a may be at most the largest int64 divided by 8.
// A negative a or a b of zero or less fails.
bool ProductFits(std::int64_t a, std::int64_t b) {
    return a >= 0 && b > 0 && a <= kLargest / b;
}

} // namespace

std::optional<std::size_t> FindDataAttribute(Bytes record) {
    if (record.size() < kFileRecordBytes)
        return std::nullopt;
    // The 16-bit field at byte 20 gives the first attribute's offset. Each attribute has its type
    // at +0 and its length at +4, and the walk advances by that length.
    std::size_t offset = LoadLE16(record.data() + 20);
    while (offset + 8 <= kFileRecordBytes) {
        const std::uint32_t type = LoadLE32(record.data() + offset);
        const std::uint16_t length = LoadLE16(record.data() + offset + 4);
        // A zero length would leave offset unchanged and loop forever.
        if (type == kEndMarker || length == 0)
            return std::nullopt;
        if (type == kDataAttributeType) {
            // Only a non-resident attribute has data runs; its run offset lies at +32.
            const bool nonResident = record[offset + 8] == 1;
            // Offset + 34 must fit so that DecodeDataRuns can read the 16-bit run-list offset at
            // +32.
            if (!nonResident || offset + 34 > kFileRecordBytes)
                return std::nullopt;
            return offset;
        }
        offset += length;
    }
    return std::nullopt;
}

std::optional<std::vector<DataRun>> DecodeDataRuns(Bytes record, std::size_t attributeOffset) {
    // The run list starts at the attribute's offset plus its own field at +32, and it is decoded
    // up to the record's end.
    const std::size_t start = attributeOffset + LoadLE16(record.data() + attributeOffset + 32);
    if (start >= kFileRecordBytes)
        return std::nullopt;
    return DecodeRunList(record.subspan(start, kFileRecordBytes - start), SparseRuns::kRefused);
}

bool AppendBitmapRun(FreeSpaceMap& map, const FreeSpaceSources& sources, const DataRun& run) {
    const std::int64_t sectorsPerCluster = sources.state.fileSystemClusterSectors;
    const bool fits = ProductFits(run.firstCluster, sectorsPerCluster) &&
                      ProductFits(run.clusterCount, sectorsPerCluster) &&
                      run.firstCluster * sectorsPerCluster <= kLargest - run.clusterCount * sectorsPerCluster;
    // Example: firstCluster 100 with 8 sectors per cluster gives sector 800. The value -1 only
    // reaches the failure message.
    const SectorNumber first = fits ? run.firstCluster * sectorsPerCluster : -1;
    const auto failed = [&] {
        sources.observer.ShowMessage(kDefaultMessageTitle, std::string(kBitmapRunReadFailedMessage) + "1sec" +
                                                               std::to_string(first));
        return false;
    };
    if (!fits)
        return failed();
    const SectorNumber end = first + run.clusterCount * sectorsPerCluster;
    std::vector<std::uint8_t>& bytes = map.bytes();
    // Read in large pieces straight into the map; the map grows only by what was read.
    for (SectorNumber piece = first; piece < end; piece += kTransferSectors) {
        const std::int64_t count = std::min(end - piece, kTransferSectors);
        const std::size_t before = bytes.size();
        bytes.resize(before + static_cast<std::size_t>(count) * kSectorSize);
        // A run that the clamp rule would cut short points past the end of the source.
        const bool whole = ClampedSectorCount(sources.state, piece, count) == count;
        if (!whole ||
            !sources.access.ReadSectors(static_cast<std::int32_t>(count), bytes.data() + before, piece)) {
            // Shrinking back drops only this piece, so the map holds just the bytes read so far.
            bytes.resize(before);
            return failed();
        }
    }
    return true;
}

bool ReadNtfsBitmap(FreeSpaceMap& map, const FreeSpaceSources& sources) {
    const DataSourceState& state = sources.state;
    const bool located = ProductFits(state.mftCluster, state.fileSystemClusterSectors) &&
                         state.mftCluster * state.fileSystemClusterSectors <= kLargest - kBitmapRecordSector;
    const SectorNumber recordSector =
        located ? state.mftCluster * state.fileSystemClusterSectors + kBitmapRecordSector : -1;
    std::vector<std::uint8_t> record(kFileRecordBytes);
    if (!located || ClampedSectorCount(state, recordSector, 2) != 2 ||
        !sources.access.ReadSectors(2, record.data(), recordSector)) {
        sources.observer.ShowMessage(kDefaultMessageTitle, std::string(kBitmapReadFailedMessage) + "1sec" +
                                                               std::to_string(recordSector));
        return false;
    }
    const std::optional<std::size_t> attribute = FindDataAttribute(record);
    if (!attribute)
        return false;
    const std::optional<std::vector<DataRun>> runs = DecodeDataRuns(record, *attribute);
    if (!runs)
        return false;
    // One failed run stops the read and shows a second, general message after the run's own.
    for (const DataRun& run : *runs) {
        if (!AppendBitmapRun(map, sources, run)) {
            sources.observer.ShowMessage(kDefaultMessageTitle, kBitmapRunFailedMessage);
            return false;
        }
    }
    return true;
}

} // namespace vorthal
