/*
 * Writes the pages that a file-system record places over a rebuilt file on disk, then brings the
 * page provenance into line. OverlayPages reads each placed page through the record's extents and
 * the same page from the file. Where the two differ and RecordPageMayReplace accepts, it writes
 * the record's page; where it refuses, it sets a new verdict in the placement. The pages it
 * changes come out in rising order. WithRecordPages walks the built provenance with those numbers
 * and relabels the changed pages as kFileSystemRecord, so it must run after the overlay.
 */
#include "assembly/record_overlay.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/whole_io.h"

namespace vorthal {
namespace {

using Page = std::array<std::uint8_t, kPageSize>;

std::string Reason(const std::string& what) {
    // Must be called right after the failing call, before anything else can change errno.
    return what + ": " + std::strerror(errno);
}

// Writes the placed pages over the open file; the error, empty when all went well.
std::string OverlayPages(int fd, RecordPlacement& placement, const SectorRangeReader& read,
                         RecordOverlay& result) {
    Page fromRecord{};
    Page rebuilt{};
    for (std::int64_t page = 0; page < static_cast<std::int64_t>(placement.verdicts.size()); ++page) {
        // Pages the placement does not place, or whose record sectors cannot be read, are skipped
        // and the file keeps its own version.
        if (!placement.IsPlaced(page) || !ReadFileSectors(placement.record->extents, page * kSectorsPerPage,
                                                          kSectorsPerPage, fromRecord.data(), read))
            continue;
        // The byte offset is page × kPageSize, worked out in 64 bits before the cast.
        const auto offset = static_cast<off_t>(page * static_cast<std::int64_t>(kPageSize));
        // A failed read or write ends the whole loop. Pages already written before it stay in the
        // file.
        if (!ReadWholeAt(fd, rebuilt, offset))
            return Reason("cannot read page " + std::to_string(page) + " of the rebuilt file");
        if (rebuilt != fromRecord && !RecordPageMayReplace(placement, page, fromRecord, rebuilt)) {
            placement.verdicts[static_cast<std::size_t>(page)] = RecordPageVerdict::kPagesRebuiltItOtherwise;
            continue;
        }
        // A page identical to the rebuilt one counts as placed without being written.
        ++result.pagesPlaced;
        if (rebuilt == fromRecord)
            continue;
        if (!WriteWholeAt(fd, fromRecord, offset))
            return Reason("cannot write page " + std::to_string(page) + " of the rebuilt file");
        ++result.pagesChanged;
        // Pages are visited in rising order, so changedPages rises; WithRecordPages depends on
        // this.
        result.changedPages.push_back(page);
    }
    return {};
}

} // namespace

RecordOverlay OverlayRecordPages(const std::string& path, RecordPlacement& placement,
                                 const SectorRangeReader& read) {
    RecordOverlay result;
    // Without a record the result is empty and Succeeded is true.
    if (placement.record == nullptr)
        return result;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        result.error = Reason("cannot open " + path);
        return result;
    }
    result.error = OverlayPages(fd, placement, read, result);
    // A close failure is reported only when nothing failed earlier, so the first error is the one
    // kept.
    if (close(fd) != 0 && result.error.empty())
        result.error = Reason("cannot close " + path);
    return result;
}

PageProvenance WithRecordPages(const PageProvenance& built, const RecordOverlay& overlay,
                               const FileSystemRecord& record) {
    PageProvenance revised;
    // A single forward cursor is enough because the runs and changedPages both rise by page.
    auto changed = overlay.changedPages.begin();
    for (const ProvenanceRun& run : built.Runs()) {
        for (std::int64_t page = run.firstPage; page < run.firstPage + run.pageCount; ++page) {
            if (changed != overlay.changedPages.end() && *changed == page) {
                ++changed;
                revised.Append({.firstPage = page,
                                .pageCount = 1,
                                .origin = PageOrigin::kFileSystemRecord,
                                .sourceSector = RecordPageSector(record, page)});
                continue;
            }
            // Every other page is appended one at a time and Append joins them back into runs. For
            // a copied run at page 10, sector 800, with page 12 changed, pages 10-11 stay together
            // from sector 800. Page 12 comes from the record, and page 13 starts again at 800 + 3
            // × kSectorsPerPage.
            ProvenanceRun single = run;
            single.firstPage = page;
            single.pageCount = 1;
            // A run of copies moves on by a page's sectors per page; other runs are single pages
            // or zero pages without a source.
            if (run.sourceSector >= 0)
                single.sourceSector = run.sourceSector + (page - run.firstPage) * kSectorsPerPage;
            revised.Append(single);
        }
    }
    return revised;
}

} // namespace vorthal
