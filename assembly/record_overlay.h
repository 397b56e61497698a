// Puts the pages that a file-system record places over the file rebuilt from the pages: where
// the record's page differs from the rebuilt one (a split page repaired otherwise, a gap filled
// with zeros, another copy of the page chosen, a free page), the record's page is written.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/record_placement.h"

namespace vorthal {

struct RecordOverlay {
    std::int64_t pagesPlaced = 0;  // pages the record placed and the file now holds
    std::int64_t pagesChanged = 0; // of those, pages that differed from the rebuilt file
    std::string error;             // why the file could not be read or written; empty on success
    bool Succeeded() const { return error.empty(); }
};

// Every page the placement places, read through the record, compared with the same page of
// the file at `path` and written over it where they differ. A page that cannot be read again
// is left as the file has it. On a failure to read, write or close the file, `error` says so
// and the file may hold some of the record's pages.
RecordOverlay OverlayRecordPages(const std::string& path, const RecordPlacement& placement,
                                 const SectorRangeReader& read);

} // namespace vorthal
