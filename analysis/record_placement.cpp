/*
 * Judges page by page whether a file system record puts the database file's own pages where it
 * says. LookAtRecordPages reads every page through the record's extents and classifies what lies
 * there. ConfirmedExtents then marks the extents that intact own pages vouch for, and
 * OwnPageVerdict turns each look into a verdict against those marks. PlaceFreePages afterwards
 * upgrades free pages that sit between placed pages. JudgeRecordPlacement runs these steps in that
 * order, BestRecordPlacement chooses among the records that begin at page 0's sector, and
 * RecordPageSector maps a page number to the source sector the record gives it.
 */
#include "analysis/record_placement.h"

#include <algorithm>
#include <array>

#include "page/page_bytes.h"
#include "page/page_header.h"
#include "page/page_verification.h"
#include "page/page_recognition.h"

namespace vorthal {
namespace {

// Pages read at a time through the record's extents.
constexpr std::int64_t kBatchPages = 64;
// Marks a sector outside every extent; pages left kBeyond keep it in both extent fields.
constexpr std::int32_t kNoExtent = -1;

enum class PageLook : std::uint8_t {
    kOwnVerified,
    kOwnUnprotected,
    kOwnFailed,
    kOwnContradicted,
    kOtherPageOfTheFile, // a page of the file's number with another page number
    kOther,
    kUnreadable,
    kBeyond
};

// What lies at the record's place for one page, and the extents its 16 sectors come from.
struct PageAtRecord {
    PageLook look = PageLook::kBeyond;
    std::int32_t firstExtent = kNoExtent;
    std::int32_t lastExtent = kNoExtent;
    // False for a page that was never located, so such a page confirms no extent.
    bool WithinOneExtent() const { return firstExtent == lastExtent && firstExtent != kNoExtent; }
};

// Expects extents sorted by fileSector and not overlapping. upper_bound finds the first extent
// ending after the sector. With extents covering [0,16) and [32,48), sector 20 finds the second
// extent, which starts at 32, so the sector lies in a gap and gets kNoExtent; sector 40 gets index
// 1.
std::int32_t ExtentOf(const std::vector<FileExtent>& extents, std::int64_t fileSector) {
    const auto at =
        std::upper_bound(extents.begin(), extents.end(), fileSector,
                         [](std::int64_t s, const FileExtent& e) { return s < e.fileSector + e.sectors; });
    if (at == extents.end() || at->fileSector > fileSector)
        return kNoExtent;
    return static_cast<std::int32_t>(at - extents.begin());
}

// Page 0 is recognised as the file header page, not by its page number; every other page must be a
// data page of the file that carries this page number.
bool IsOwnPage(const PageHeader& header, std::int64_t page, std::uint16_t fileNumber) {
    if (page == 0)
        return IsFileHeaderPage(header, fileNumber);
    return IsDataPage(header, fileNumber) && header.pageNumber() == page;
}

// Only the low nibble of the flag byte selects the verification; either torn-page bits or a
// checksum counts as protection.
bool IsProtected(PageBytes page) {
    const std::uint8_t verification = page[kVerificationFlagOffset] & 0x0F;
    return verification == kTornPageVerification || verification == kChecksumVerification;
}

// The order matters: identity first, then verification. A page whose protection fails becomes
// kOwnFailed before the map is asked about its object.
PageLook LookAt(PageBytes page, std::int64_t number, const RecordPlacementInputs& inputs) {
    const PageHeader header = PageHeader::At(page.data());
    if (!IsOwnPage(header, number, inputs.fileNumber))
        return IsDataPage(header, inputs.fileNumber) || IsFileHeaderPage(header, inputs.fileNumber)
                   ? PageLook::kOtherPageOfTheFile
                   : PageLook::kOther;
    if (IsProtected(page) && !VerifyPage(page))
        return PageLook::kOwnFailed;
    if (inputs.evidence != nullptr) {
        // RestoreTornBits works on a copy so the batch buffer keeps the bytes as read; only the
        // restored header is judged against the map.
        std::array<std::uint8_t, kPageSize> restored;
        std::copy(page.begin(), page.end(), restored.begin());
        RestoreTornBits(restored);
        if (JudgePageAgainstMap(*inputs.evidence, number, PageHeader::At(restored.data())) ==
            PageEvidence::kConflict)
            return PageLook::kOwnContradicted;
    }
    return IsProtected(page) ? PageLook::kOwnVerified : PageLook::kOwnUnprotected;
}

bool InOtherDatabase(const RecordPlacementInputs& inputs, SectorNumber sector) {
    return std::any_of(inputs.otherDatabaseSectors.begin(), inputs.otherDatabaseSectors.end(),
                       [sector](const auto& range) { return sector >= range.first && sector < range.second; });
}

// Reads the pages in batches through the extents; a batch that fails is read page by page.
std::vector<PageAtRecord> LookAtRecordPages(const FileSystemRecord& record,
                                            const RecordPlacementInputs& inputs) {
    // Every entry starts as kBeyond with no extents; a negative sizePages gives an empty vector.
    std::vector<PageAtRecord> pages(static_cast<std::size_t>(std::max(inputs.sizePages, 0)));
    std::vector<std::uint8_t> batch(static_cast<std::size_t>(kBatchPages) * kPageSize);
    const std::int64_t covered = record.CoveredSectors();
    for (std::int64_t first = 0; first < inputs.sizePages; first += kBatchPages) {
        // The last batch may be shorter: for 100 pages the batches cover pages 0–63 and 64–99, a
        // count of 36.
        const std::int64_t count = std::min<std::int64_t>(kBatchPages, inputs.sizePages - first);
        const bool whole = ReadFileSectors(record.extents, first * kSectorsPerPage, count * kSectorsPerPage,
                                           batch.data(), inputs.read);
        for (std::int64_t i = 0; i < count; ++i) {
            PageAtRecord& at = pages[static_cast<std::size_t>(first + i)];
            const std::int64_t sector = (first + i) * kSectorsPerPage;
            // A page whose sectors the record does not fully cover stays kBeyond and is never
            // read.
            if (sector + kSectorsPerPage > covered)
                continue; // kBeyond
            at.firstExtent = ExtentOf(record.extents, sector);
            at.lastExtent = ExtentOf(record.extents, sector + kSectorsPerPage - 1);
            std::uint8_t* bytes = batch.data() + static_cast<std::size_t>(i) * kPageSize;
            // When the batch read failed, each page is read again on its own into its slot, so one
            // bad sector costs only its page.
            if (!whole && !ReadFileSectors(record.extents, sector, kSectorsPerPage, bytes, inputs.read)) {
                at.look = PageLook::kUnreadable;
                continue;
            }
            // Pages in sectors known to hold another database are called kOther without looking at
            // their bytes.
            at.look = InOtherDatabase(inputs, RecordPageSector(record, first + i))
                          ? PageLook::kOther
                          : LookAt(PageBytes(bytes, kPageSize), first + i, inputs);
        }
    }
    return pages;
}

// Extents that hold the file's own pages where the record puts them: an intact protected page
// confirms every extent it touches, an unprotected one the extent it lies in.
std::vector<bool> ConfirmedExtents(const std::vector<PageAtRecord>& pages, std::size_t extentCount) {
    // A verified page confirms every extent it spans, across a boundary too. An unprotected page
    // confirms only when it lies in a single extent, since its sectors alone cannot show that they
    // belong together.
    std::vector<bool> confirmed(extentCount, false);
    for (const PageAtRecord& page : pages) {
        const bool confirms = page.look == PageLook::kOwnVerified ||
                              (page.look == PageLook::kOwnUnprotected && page.WithinOneExtent());
        if (!confirms)
            continue;
        for (std::int32_t e = page.firstExtent; e <= page.lastExtent; ++e)
            confirmed[static_cast<std::size_t>(e)] = true;
    }
    return confirmed;
}

RecordPageVerdict OwnPageVerdict(const PageAtRecord& page, const std::vector<bool>& confirmed) {
    switch (page.look) {
    case PageLook::kOwnVerified:
        return RecordPageVerdict::kPlaced;
    case PageLook::kOwnUnprotected:
        // An unprotected page inside one extent has already confirmed that extent itself, so it is
        // always placed. Only a page split across extents can fail here, when some extent it
        // touches holds no confirming page.
        for (std::int32_t e = page.firstExtent; e <= page.lastExtent; ++e) {
            if (!confirmed[static_cast<std::size_t>(e)])
                return RecordPageVerdict::kUnconfirmedSplit;
        }
        return RecordPageVerdict::kPlaced;
    case PageLook::kOwnFailed:
        return RecordPageVerdict::kFailsVerification;
    case PageLook::kOwnContradicted:
        return RecordPageVerdict::kContradictsEvidence;
    case PageLook::kUnreadable:
        return RecordPageVerdict::kUnreadable;
    case PageLook::kBeyond:
        return RecordPageVerdict::kBeyondRecord;
    case PageLook::kOtherPageOfTheFile:
    case PageLook::kOther:
        break;
    }
    // Other pages become kNotOwnPage here; PlaceFreePages may later turn them into free-page
    // verdicts.
    return RecordPageVerdict::kNotOwnPage;
}

// A page that is not the file's own is placed only where the file marks it free and the
// nearest pages around it that say anything (own pages, pages the file has in use) were placed
// by the record; after the last of them the file's end will do. Own pages at their numbers on
// both sides show the extents between them hold the file's content in the file's order. The
// extents a deleted FAT entry is assumed to have can fall out of step with the file (a free
// neighbour's clusters taken, reused ones passed over); a page of the file with another number
// where a free page should be shows that, and the free pages on its either side are not taken.
void PlaceFreePages(const FileSystemRecord& record, const RecordPlacementInputs& inputs,
                    const std::vector<PageAtRecord>& pages, std::vector<RecordPageVerdict>& verdicts) {
    const std::size_t count = pages.size();
    // Without evidence the map cannot say which pages are free, so no page is placed this way.
    if (inputs.evidence == nullptr || count == 0)
        return;
    const bool assumed = record.extentSource == ExtentSource::kAssumed;
    const auto isFreeCandidate = [&](std::size_t n) {
        // Under assumed extents, a page of the file carrying another number is never a candidate.
        // Its verdict stays kNotOwnPage, which also makes the free pages on either side count as
        // unconfirmed.
        return verdicts[n] == RecordPageVerdict::kNotOwnPage &&
               !(assumed && pages[n].look == PageLook::kOtherPageOfTheFile) &&
               inputs.evidence->At(static_cast<std::int64_t>(n)).allocation == kPageFree;
    };
    // Whether the nearest page that says something before (after) each page was placed; the
    // file's end counts as placed.
    std::vector<bool> placedBefore(count, false);
    std::vector<bool> placedAfter(count, true);
    // Free candidates pass on the answer of the page before them, so a run of free pages looks
    // through to the nearest page that says something. Page 0 has nothing before it and keeps
    // false.
    for (std::size_t n = 1; n < count; ++n)
        placedBefore[n] =
            isFreeCandidate(n - 1) ? placedBefore[n - 1] : verdicts[n - 1] == RecordPageVerdict::kPlaced;
    // Counts down from count - 2 to 0 without unsigned underflow; count is at least 1 here. The
    // last page keeps true, because the file's end counts as placed.
    for (std::size_t n = count - 1; n-- > 0;)
        placedAfter[n] =
            isFreeCandidate(n + 1) ? placedAfter[n + 1] : verdicts[n + 1] == RecordPageVerdict::kPlaced;
    for (std::size_t n = 0; n < count; ++n) {
        if (!isFreeCandidate(n))
            continue;
        // Example: for verdicts Placed, free, free, Placed, both free pages see a placed page on
        // each side and become kPlacedFreePage. If the last page were unreadable instead, both
        // would become kUnconfirmedFreePage.
        verdicts[n] = placedBefore[n] && placedAfter[n] ? RecordPageVerdict::kPlacedFreePage
                                                        : RecordPageVerdict::kUnconfirmedFreePage;
    }
}

} // namespace

// Gives the text for each verdict; a value outside the enum yields "unknown".
const char* DescribeRecordPageVerdict(RecordPageVerdict verdict) {
    switch (verdict) {
    case RecordPageVerdict::kPlaced:
        return "placed";
    case RecordPageVerdict::kPlacedFreePage:
        return "free page placed";
    case RecordPageVerdict::kNotOwnPage:
        return "not the file's page (clusters reused)";
    case RecordPageVerdict::kFailsVerification:
        return "fails page verification";
    case RecordPageVerdict::kUnconfirmedSplit:
        return "unprotected page in an unconfirmed run";
    case RecordPageVerdict::kContradictsEvidence:
        return "another object than the allocation pages expect";
    case RecordPageVerdict::kUnconfirmedFreePage:
        return "free page not confirmed";
    case RecordPageVerdict::kUnreadable:
        return "unreadable";
    case RecordPageVerdict::kBeyondRecord:
        return "beyond the record";
    case RecordPageVerdict::kPagesRebuiltItOtherwise:
        return "rebuilt otherwise from the pages, no checksum to decide";
    }
    return "unknown";
}

// A page outside the verdicts counts as not placed.
bool RecordPlacement::IsPlaced(std::int64_t page) const {
    if (page < 0 || page >= static_cast<std::int64_t>(verdicts.size()))
        return false;
    const RecordPageVerdict verdict = verdicts[static_cast<std::size_t>(page)];
    return verdict == RecordPageVerdict::kPlaced || verdict == RecordPageVerdict::kPlacedFreePage;
}

std::int64_t RecordPlacement::Count(RecordPageVerdict verdict) const {
    return std::count(verdicts.begin(), verdicts.end(), verdict);
}

std::int64_t RecordPlacement::PlacedPages() const {
    return Count(RecordPageVerdict::kPlaced) + Count(RecordPageVerdict::kPlacedFreePage);
}

// The steps must run in this order: confirmation needs every page's look, and free-page placement
// needs every own-page verdict.
RecordPlacement JudgeRecordPlacement(const FileSystemRecord& record, const RecordPlacementInputs& inputs) {
    const std::vector<PageAtRecord> pages = LookAtRecordPages(record, inputs);
    const std::vector<bool> confirmed = ConfirmedExtents(pages, record.extents.size());
    RecordPlacement placement;
    placement.record = &record;
    placement.fileNumber = inputs.fileNumber;
    placement.verdicts.reserve(pages.size());
    for (const PageAtRecord& page : pages)
        placement.verdicts.push_back(OwnPageVerdict(page, confirmed));
    PlaceFreePages(record, inputs, pages, placement.verdicts);
    return placement;
}

bool RecordPageMayReplace(const RecordPlacement& placement, std::int64_t page, PageBytes fromRecord,
                          PageBytes rebuilt) {
    // Listed extents, or a rebuilt page that is not the file's own page with this number, let the
    // record's page replace it unconditionally.
    if (placement.record->extentSource != ExtentSource::kAssumed ||
        !IsOwnPage(PageHeader::At(rebuilt.data()), page, placement.fileNumber))
        return true;
    // Only a checksum counts here; torn-page protection does not qualify the record's page.
    const bool checksummed = (fromRecord[kVerificationFlagOffset] & 0x0F) == kChecksumVerification;
    return IsOwnPage(PageHeader::At(fromRecord.data()), page, placement.fileNumber) && checksummed &&
           VerifyPage(fromRecord);
}

// Scans every record linearly. The pointers point into `records` and stay valid only while that
// vector is neither changed nor moved.
std::vector<const FileSystemRecord*> RecordsStartingAt(const std::vector<FileSystemRecord>& records,
                                                       SectorNumber sector) {
    std::vector<const FileSystemRecord*> starting;
    for (const FileSystemRecord& record : records) {
        if (record.FirstSector() == sector)
            starting.push_back(&record);
    }
    return starting;
}

std::optional<RecordPlacement> BestRecordPlacement(const std::vector<FileSystemRecord>& records,
                                                   SectorNumber pageZeroSector,
                                                   const RecordPlacementInputs& inputs) {
    std::optional<RecordPlacement> best;
    for (const FileSystemRecord* record : RecordsStartingAt(records, pageZeroSector)) {
        RecordPlacement placement = JudgeRecordPlacement(*record, inputs);
        // A record that does not place page 0 is not considered at all.
        if (!placement.IsPlaced(0))
            continue;
        // The strict comparison keeps the earliest record in `records` order when two place the
        // same number of pages.
        if (!best || placement.PlacedPages() > best->PlacedPages())
            best = std::move(placement);
    }
    return best;
}

// Maps only the page's first sector. For example, page 3 is file sector 48, and an extent that
// starts at file sector 32 and source sector 1000 puts it at 1016. The page's later sectors may
// lie in the next extent.
SectorNumber RecordPageSector(const FileSystemRecord& record, std::int64_t page) {
    const std::int64_t fileSector = page * kSectorsPerPage;
    const std::int32_t extent = ExtentOf(record.extents, fileSector);
    if (extent == kNoExtent)
        return -1;
    const FileExtent& e = record.extents[static_cast<std::size_t>(extent)];
    return e.sparse ? -1 : e.startSector + (fileSector - e.fileSector);
}

bool RecordPlacesPageAt(const FileSystemRecord& record, std::int64_t page, SectorNumber sector) {
    // The sector >= 0 test keeps the -1 of an unmapped page from matching a query for sector -1.
    return sector >= 0 && RecordPageSector(record, page) == sector;
}

} // namespace vorthal
