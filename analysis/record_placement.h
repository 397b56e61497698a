// Placing a database file by what its file system still records of it. The record says where
// each page of the file lay; the pages found there are the judge, page by page: a page is
// placed by the record only when it is the file's own page with the right number (and intact,
// where the file protects its pages), or a page the file's allocation pages mark free inside a
// stretch that the record's own pages confirm. Everything else is left to the page analysis,
// so a record that lies (reused, another file's, a deleted entry whose clusters now hold
// something else) cannot bring in a page the page evidence would have kept out.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/page_map.h"
#include "disk/file_system_record.h"
#include "page/page_bytes.h"

namespace vorthal {

enum class RecordPageVerdict : std::uint8_t {
    kPlaced,                  // the file's own page with this number, where the record puts it
    kPlacedFreePage,          // a free page of the file between pages the record placed in the same run
    kNotOwnPage,              // something else lies there: the clusters were reused, or the record lies
    kFailsVerification,       // the page's checksum or torn bits fail: part of it was overwritten
    kUnconfirmedSplit,        // an unprotected page partly in a run that no page of the record confirms
    kContradictsEvidence,     // a page of another object than the file's allocation pages expect there
    kUnconfirmedFreePage,     // a free page that no placed page before and after it confirms
    kUnreadable,              // a sector of it could not be read
    kBeyondRecord,            // the record's extents end before the page
    kPagesRebuiltItOtherwise, // assumed extents, and the file's own page rebuilt from the pages
                              // where the record's page cannot prove itself
};

const char* DescribeRecordPageVerdict(RecordPageVerdict verdict);

struct RecordPlacement {
    const FileSystemRecord* record = nullptr;
    std::uint16_t fileNumber = 1;
    std::vector<RecordPageVerdict> verdicts; // one per page of the file

    bool IsPlaced(std::int64_t page) const;
    std::int64_t PlacedPages() const;
    std::int64_t Count(RecordPageVerdict verdict) const;
};

struct RecordPlacementInputs {
    std::int32_t sizePages = 0;
    std::uint16_t fileNumber = 1;
    // What the page analysis learned of the file; nullptr when there is none, and then no free
    // page is placed and no object is checked.
    const PageMap* evidence = nullptr;
    SectorRangeReader read;
    // Source sectors [first, second) that hold another database's pages: the rests of scan lines
    // the analysis took only up to where they run into another database. No page there is the
    // file's, whatever the record assumes.
    std::vector<std::pair<SectorNumber, SectorNumber>> otherDatabaseSectors = {};
};

RecordPlacement JudgeRecordPlacement(const FileSystemRecord& record, const RecordPlacementInputs& inputs);

// Whether the record's copy of a placed page may replace the page rebuilt from the pages. A
// record that lists its extents always may. Extents assumed for a deleted FAT entry can join the
// file's clusters to a free neighbour's in one extent, which a page without protection cannot
// show: where the pages rebuilt the file's own page with this number, only a record page whose
// checksum passes replaces it (torn-page bits do not tell one page's sectors from those of
// another page written as often).
bool RecordPageMayReplace(const RecordPlacement& placement, std::int64_t page, PageBytes fromRecord,
                          PageBytes rebuilt);

// The records whose content begins at `sector`.
std::vector<const FileSystemRecord*> RecordsStartingAt(const std::vector<FileSystemRecord>& records,
                                                       SectorNumber sector);

// Of the records whose content begins where the file's page 0 lies, the placement of the one
// that places most pages; nothing when no record begins there or none places page 0.
std::optional<RecordPlacement> BestRecordPlacement(const std::vector<FileSystemRecord>& records,
                                                   SectorNumber pageZeroSector,
                                                   const RecordPlacementInputs& inputs);

// The source sector where the record puts the first sector of page `page`; -1 where it puts
// none (beyond its extents, or in a sparse one).
SectorNumber RecordPageSector(const FileSystemRecord& record, std::int64_t page);

// True when the record puts page `page` of the file at `sector` of the source.
bool RecordPlacesPageAt(const FileSystemRecord& record, std::int64_t page, SectorNumber sector);

} // namespace vorthal
