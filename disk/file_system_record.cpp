/*
 * Copies a stretch of a file's sectors into one buffer by walking its extents in file order,
 * zero-filling sparse extents and passing the others to the caller's reader.
 */
#include "disk/file_system_record.h"

#include <algorithm>
#include <cstring>

namespace vorthal {

bool ReadFileSectors(const std::vector<FileExtent>& extents, std::int64_t fileSector, std::int64_t count,
                     std::uint8_t* destination, const SectorRangeReader& read) {
    // The first extent that ends after fileSector; extents are in file order without gaps.
    auto extent = std::upper_bound(
        extents.begin(), extents.end(), fileSector,
        [](std::int64_t sector, const FileExtent& e) { return sector < e.fileSector + e.sectors; });
    while (count > 0) {
        // A negative fileSector, running past the last extent, or a gap before the next extent
        // fails the read; the destination may already hold the sectors that came before.
        if (extent == extents.end() || extent->fileSector > fileSector || fileSector < 0)
            return false;
        const std::int64_t within = fileSector - extent->fileSector;
        // Example: an extent at file sector 8 with 4 sectors, fileSector 10 and count 5 give
        // within 2 and take 2; the other 3 sectors come from the next extent.
        const std::int64_t take = std::min(count, extent->sectors - within);
        const auto bytes = static_cast<std::size_t>(take) * kSectorSize;
        if (extent->sparse)
            std::memset(destination, 0, bytes);
        else if (!read(extent->startSector + within, take, destination))
            return false;
        destination += bytes;
        fileSector += take;
        count -= take;
        ++extent;
    }
    return true;
}

} // namespace vorthal
