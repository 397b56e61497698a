// Every re-read of a fragment's sectors after the scan goes through this interface: from the
// data source, or from a fragment content file once one is open. The analysis, the second
// search, the extraction tools and the builder read fragments only through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/page_geometry.h"

namespace vorthal {

// Where a reader's bytes come from. Whatever writes files while fragments are read refuses an
// output that would overwrite any of it (see OutputRefusal).
struct ReadOrigin {
    // The data source and the fragment content file in use, where there are any.
    std::vector<std::string> paths;
    // Sectors of the data source the fragments are read from; 0 when that is not known (a
    // content file does not record the size of the source it was saved from). No database
    // file that lay on the source can have more pages than a sixteenth of it.
    SectorNumber sourceSectors = 0;
};

// The sectors in front of a fragment's first sector (its prefix): one page less a sector. They
// may hold the tail of a page that a cluster boundary split off the fragment before.
inline constexpr std::int64_t kFragmentPrefixSectors = 15;
inline constexpr std::size_t kFragmentPrefixBytes = static_cast<std::size_t>(kFragmentPrefixSectors) * kSectorSize;

class FragmentSectorReader {
public:
    virtual ~FragmentSectorReader() = default;

    // Reads `count` sectors at `offset` sectors (may be negative: -15 reaches the fragment
    // prefix) from the fragment that starts at `fragmentStart` into `destination`, which holds
    // count x 512 bytes. True only when every sector arrived.
    virtual bool ReadFragmentSectors(SectorNumber fragmentStart, std::int64_t offset, std::int32_t count,
                                     std::uint8_t* destination) = 0;

    // Reads pages firstPage .. firstPage + pageCount - 1 of the fragment (page v is the 16
    // sectors at offset 16 v) into `destination`: the same bytes as that many page reads, in as
    // few requests as the reader can make. True only when every page arrived; after false the
    // caller reads page by page to learn which did not. This one reads page by page.
    virtual bool ReadFragmentPages(SectorNumber fragmentStart, std::int64_t firstPage, std::int64_t pageCount,
                                   std::uint8_t* destination) {
        for (std::int64_t v = 0; v < pageCount; ++v) {
            if (!ReadFragmentSectors(fragmentStart, (firstPage + v) * kSectorsPerPage,
                                     static_cast<std::int32_t>(kSectorsPerPage),
                                     destination + static_cast<std::size_t>(v) * kPageSize))
                return false;
        }
        return true;
    }

    virtual ReadOrigin Origin() const = 0;
};

} // namespace vorthal
