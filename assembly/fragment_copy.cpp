/*
 * Copies a fragment's pages into a page file, then repairs the page where a fragment ends.
 * CopyFragmentPages asks the writer for room for the remaining pages and reads them in one
 * request, or page by page when that request fails. It commits each room, records provenance, and
 * leaves the last page appended in `lastPage`. The caller passes that page to RepairJointPage or
 * CompleteRowEndPage, so copying must come first: both replace the writer's last page and revise
 * the last provenance run. They first ask MayBeSplit, then try the sectors in front of the next
 * fragment, then a TailSearch.
 */
#include "assembly/fragment_copy.h"

#include <algorithm>

#include "analysis/fragment_page.h"
#include "analysis/split_page_repair.h"
#include "base/log_lines.h"

namespace vorthal {
namespace {

// Which sectors of unreadable page v fail, each logged as a failure line: the operator learns
// exactly which sectors of the source are bad, not only which page was lost.
void LogUnreadableSectors(SectorNumber fragmentStart, std::int64_t v, FragmentSectorReader& reader,
                          Observer& observer) {
    std::array<std::uint8_t, kSectorSize> sector;
    for (std::int64_t k = 0; k < kSectorsPerPage; ++k) {
        // The offset counts sectors from the fragment's start; for v = 2 and k = 3 it is 2 × 16 +
        // 3 = 35.
        const std::int64_t offset = v * kSectorsPerPage + k;
        // Each sector is read alone so that only the failing ones are logged; the bytes read are
        // thrown away.
        if (!reader.ReadFragmentSectors(fragmentStart, offset, 1, sector.data()))
            observer.AppendLog(LogPane::Assembly, FailureLine(kUnreadableSectorTag, fragmentStart + offset));
    }
}

// Page v of the fragment read on its own into `page`; an unreadable one is said and logged.
bool ReadOnePage(const FragmentNumbers& fragment, std::int64_t v, FragmentSectorReader& reader,
                 Observer& observer, std::uint8_t* page) {
    if (reader.ReadFragmentSectors(fragment.startSector, v * kSectorsPerPage,
                                   static_cast<std::int32_t>(kSectorsPerPage), page))
        return true;
    observer.ShowMessage(kDefaultMessageTitle, "read disk error", MessageIcon::Error);
    LogUnreadableSectors(fragment.startSector, v, reader, observer);
    return false;
}

} // namespace

FragmentCopyResult CopyFragmentPages(const FragmentNumbers& fragment, FragmentSectorReader& reader,
                                     PageFileWriter& writer, Observer& observer, UnreadablePagePolicy policy,
                                     PageBuffer& lastPage, PageProvenance* provenance) {
    FragmentCopyResult result;
    const std::int64_t pages = fragment.Pages();
    std::int64_t v = 0;
    while (v < pages) {
        // As many pages as the writer has room for, read in one request straight into that room;
        // when the request fails, page by page to keep every page that can be read.
        const std::span<std::uint8_t> room = writer.ReservePages(static_cast<std::size_t>(pages - v));
        if (room.empty()) {
            result.writeFailed = true;
            return result;
        }
        const std::size_t roomPages = room.size() / kPageSize;
        // A room of one page skips the bulk request, because ReadOnePage would only repeat the
        // same read. When the bulk read fails, every page of the room is read again on its own.
        const bool wholeRoom =
            roomPages > 1 && reader.ReadFragmentPages(fragment.startSector, v,
                                                      static_cast<std::int64_t>(roomPages), room.data());
        for (std::size_t i = 0; i < roomPages; ++i, ++v) {
            std::uint8_t* page = room.data() + i * kPageSize;
            // A successful bulk read marks every page read without calling ReadOnePage.
            const bool read = wholeRoom || ReadOnePage(fragment, v, reader, observer, page);
            if (provenance != nullptr) {
                provenance->Append({.firstPage = fragment.beginPage + v,
                                    .pageCount = 1,
                                    .origin = read ? PageOrigin::kCopied : PageOrigin::kUnreadable,
                                    .sourceSector = fragment.startSector + v * kSectorsPerPage});
            }
            if (read) {
                ++result.pagesCopied;
                continue;
            }
            ++result.pagesUnreadable;
            result.unreadablePages.push_back(static_cast<std::int32_t>(fragment.beginPage + v));
            // Pages 0 to i−1 of this room are committed and the unreadable page i is not. With i =
            // 0, `lastPage` and `hasLastPage` keep whatever an earlier room left.
            if (policy == UnreadablePagePolicy::kStop) {
                result.stoppedAtUnreadable = true;
                if (i > 0) {
                    std::copy_n(page - kPageSize, kPageSize, lastPage.begin());
                    result.hasLastPage = true;
                }
                writer.CommitPages(i);
                return result;
            }
            // Under kWriteZeros the failed page is written as zeros and still takes its place in
            // the file.
            std::fill_n(page, kPageSize, std::uint8_t{0});
        }
        // The room's final page, zeros included, becomes `lastPage` before the commit.
        std::copy_n(room.data() + (roomPages - 1) * kPageSize, kPageSize, lastPage.begin());
        result.hasLastPage = true;
        writer.CommitPages(roomPages);
    }
    return result;
}

namespace {

// The last page recorded becomes what the repair made of it.
void ReviseJointPage(PageProvenance* provenance, SectorNumber jointStart, PageOrigin origin,
                     const std::optional<SplitChoice>& choice) {
    // With no provenance, or nothing recorded yet, there is no page to revise.
    if (provenance == nullptr || provenance->Runs().empty()) return;
    ProvenanceRun page = provenance->Runs().back();
    // The run may span several pages; only its final one is revised. For firstPage 100 and
    // pageCount 4 this gives page 103.
    page.firstPage += page.pageCount - 1;
    page.pageCount = 1;
    page.sourceSector = jointStart;
    page.origin = origin;
    if (choice) {
        page.tailSectors = choice->tailSectors;
        page.tailSector = choice->tailSector;
        page.evidence = choice->evidence;
    }
    provenance->ReviseLastPage(page);
}

// The search after the sectors in front of the next fragment gave nothing.
JointRepairOutcome SearchElsewhere(PageBuffer& jointPage, const TailSearchPlace& place, const SplitGrid& grid,
                                   const TailSearch* search, PageFileWriter& writer, PageProvenance* provenance) {
    // With no search, nothing is found and the page is recorded as kUnconfirmed.
    const std::optional<SplitChoice> found = search != nullptr ? search->Find(jointPage, place, grid) : std::nullopt;
    ReviseJointPage(provenance, place.pageStart, found ? PageOrigin::kFoundElsewhere : PageOrigin::kUnconfirmed, found);
    if (!found) return JointRepairOutcome::kUnconfirmed;
    // The page bytes are replaced only when a version was found; kUnconfirmed leaves the writer
    // untouched.
    return writer.ReplaceLastPage(jointPage) ? JointRepairOutcome::kFoundElsewhere : JointRepairOutcome::kWriteFailed;
}

} // namespace

JointRepairOutcome RepairJointPage(PageBuffer& jointPage, SectorNumber jointStart, SectorNumber nextStart,
                                   const SplitGrids& grids, FragmentSectorReader& reader, PageFileWriter& writer,
                                   PageProvenance* provenance, const TailSearch* search) {
    // A page that no cluster boundary can cut gets no writer or provenance change.
    if (!MayBeSplit(jointPage, jointStart, grids))
        return JointRepairOutcome::kUnchanged;
    const PrefixCompletion completion = CompleteFromPrefix(jointPage, jointStart, nextStart, grids, reader);
    // If the prefix sectors cannot be read, nothing is revised, and the elsewhere search is not
    // tried either.
    if (!completion.prefixRead) return JointRepairOutcome::kPrefixUnreadable;
    const std::optional<SplitChoice>& choice = completion.choice;
    if (!choice)
        return SearchElsewhere(jointPage, {jointStart, nextStart, 0}, grids.At(jointStart), search, writer,
                               provenance);
    ReviseJointPage(provenance, jointStart, PageOrigin::kRepairedAtJoint, choice);
    return writer.ReplaceLastPage(jointPage) ? JointRepairOutcome::kRepaired : JointRepairOutcome::kWriteFailed;
}

JointRepairOutcome CompleteRowEndPage(PageBuffer& lastPage, const TailSearchPlace& place, const SplitGrids& grids,
                                      const TailSearch* search, PageFileWriter& writer, PageProvenance* provenance) {
    // Same gate as RepairJointPage, but with no next fragment the prefix step is skipped and only
    // the search is tried.
    if (!MayBeSplit(lastPage, place.pageStart, grids))
        return JointRepairOutcome::kUnchanged;
    return SearchElsewhere(lastPage, place, grids.At(place.pageStart), search, writer, provenance);
}

} // namespace vorthal
