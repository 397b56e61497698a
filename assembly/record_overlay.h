// Puts the pages that a file-system record places over the file rebuilt from the pages: where
// the record's page differs from the rebuilt one (a split page repaired otherwise, a gap filled
// with zeros, another copy of the page chosen, a free page), the record's page is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/record_placement.h"
#include "assembly/page_provenance.h"

namespace vorthal {

struct RecordOverlay {
    std::int64_t pagesPlaced = 0;           // pages the record placed and the file now holds
    std::int64_t pagesChanged = 0;          // of those, pages that differed from the rebuilt file
    std::vector<std::int64_t> changedPages; // their numbers, rising
    std::string error;                      // why the file could not be read or written; empty on success
    bool Succeeded() const { return error.empty(); }
};

// Every page the placement places, read through the record, compared with the same page of
// the file at `path` and written over it where they differ and RecordPageMayReplace allows it;
// where it does not, the page's verdict becomes kPagesRebuiltItOtherwise. A page that cannot
// be read again is left as the file has it. On a failure to read, write or close the file, `error` says so
// and the file may hold some of the record's pages.
RecordOverlay OverlayRecordPages(const std::string& path, RecordPlacement& placement,
                                 const SectorRangeReader& read);

// The provenance of the rebuilt file with the pages the overlay changed said to come from the
// record, at the record's sectors.
PageProvenance WithRecordPages(const PageProvenance& built, const RecordOverlay& overlay,
                               const FileSystemRecord& record);

} // namespace vorthal
