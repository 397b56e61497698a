/*
 * Records, page by page, where each page of a rebuilt file came from. The record is a list of runs
 * sorted by first page, with a count per origin kept beside it. Append joins a run to the one
 * before it when Extends allows. ReviseLastPage and RevisePage later change the origin of a single
 * page: they move one page between the counts and cut runs so the list stays sorted.
 * PageOriginName, SplitEvidenceName and ProvenanceSummaryLine turn the result into report text.
 */
#include "assembly/page_provenance.h"

#include <algorithm>

#include "analysis/page_map.h"

namespace vorthal {
namespace {

std::size_t Index(PageOrigin origin) {
    return static_cast<std::size_t>(origin);
}

// Runs of plain copies and of zero pages grow; a repaired or unconfirmed page says something of
// its own and stays alone.
bool Extends(const ProvenanceRun& last, const ProvenanceRun& next) {
    // The next run must have the same origin and start on the page right after the last run ends.
    // For example, a last run with first page 10 and 5 pages only takes a next run whose first
    // page is 15.
    if (last.origin != next.origin || last.firstPage + last.pageCount != next.firstPage) return false;
    switch (next.origin) {
    case PageOrigin::kCopied:
        // Copies must also continue in the source. A last run at sector 800 holding 3 pages takes
        // only a next run at sector 800 + 3 × kSectorsPerPage.
        return last.sourceSector + last.pageCount * kSectorsPerPage == next.sourceSector;
    case PageOrigin::kZeroAllocated:
    case PageOrigin::kZeroFree:
    // Zero pages have no source sector, so adjacent pages are enough to join them.
    case PageOrigin::kZeroUnknown: return true;
    // The remaining origins keep their own sourceSector and tail fields, so each of their pages
    // stays a separate run.
    default: return false;
    }
}

PageOrigin ZeroOrigin(std::uint8_t allocation) {
    // Any value other than the two known ones, kNotLearned included, is reported as unknown.
    if (allocation == kPageAllocated) return PageOrigin::kZeroAllocated;
    if (allocation == kPageFree) return PageOrigin::kZeroFree;
    return PageOrigin::kZeroUnknown;
}

} // namespace

void PageProvenance::Append(const ProvenanceRun& run) {
    // Runs with no pages or a negative count are dropped, so Append never lowers a count.
    if (run.pageCount <= 0) return;
    // The count is raised before the merge check, so it is right whether the run joins the last
    // one or becomes a new entry.
    counts_[Index(run.origin)] += run.pageCount;
    if (!runs_.empty() && Extends(runs_.back(), run)) {
        runs_.back().pageCount += run.pageCount;
        return;
    }
    runs_.push_back(run);
}

void PageProvenance::AppendZeroPages(std::int64_t firstPage, std::int64_t count, const AllocationOf& allocationOf) {
    for (std::int64_t page = firstPage; page < firstPage + count; ++page) {
        const std::uint8_t allocation = allocationOf ? allocationOf(page) : kNotLearned;
        // Pages are appended one at a time so each can get its own zero origin. Neighbouring pages
        // with the same origin join again through Extends.
        Append({.firstPage = page, .pageCount = 1, .origin = ZeroOrigin(allocation)});
    }
}

void PageProvenance::ReviseLastPage(const ProvenanceRun& page) {
    if (runs_.empty()) return;
    ProvenanceRun& last = runs_.back();
    // Takes one page off the last run and removes the run if that was its only page. The
    // replacement is then appended and may join the run before. The caller's page is taken to be
    // the last page appended.
    counts_[Index(last.origin)] -= 1;
    if (--last.pageCount == 0) runs_.pop_back();
    Append(page);
}

void PageProvenance::RevisePage(const ProvenanceRun& page) {
    // upper_bound finds the first run that starts after the page, so only the run just before it
    // can hold the page. This relies on runs_ being sorted by firstPage, which appending in file
    // order keeps.
    const auto holder =
        std::upper_bound(runs_.begin(), runs_.end(), page.firstPage,
                         [](std::int64_t first, const ProvenanceRun& run) { return first < run.firstPage; });
    if (holder == runs_.begin())
        return;
    const auto at = std::prev(holder);
    // The page lies past the end of the candidate run, in a gap or beyond the last page, so
    // nothing changes.
    if (page.firstPage >= at->firstPage + at->pageCount)
        return;
    ProvenanceRun before = *at;
    ProvenanceRun after = *at;
    // Cuts the run into the part before, the page itself and the part after. For a run at page 10
    // with 5 pages, revising page 12 gives before pages 10-11 and after pages 13-14.
    before.pageCount = page.firstPage - at->firstPage;
    after.firstPage = page.firstPage + 1;
    after.pageCount = at->firstPage + at->pageCount - after.firstPage;
    if (after.sourceSector >= 0)
        after.sourceSector += (after.firstPage - at->firstPage) * kSectorsPerPage;
    counts_[Index(at->origin)] -= 1;
    counts_[Index(page.origin)] += 1;
    ProvenanceRun single = page;
    // Exactly one page is replaced, whatever count the caller passed.
    single.pageCount = 1;
    std::vector<ProvenanceRun> pieces;
    if (before.pageCount > 0)
        pieces.push_back(before);
    pieces.push_back(single);
    if (after.pageCount > 0)
        pieces.push_back(after);
    // The position is taken before erase invalidates `at`. The pieces are not joined to their
    // neighbours, so runs with the same origin can stay side by side.
    const auto index = at - runs_.begin();
    runs_.erase(at);
    runs_.insert(runs_.begin() + index, pieces.begin(), pieces.end());
}

std::int64_t PageProvenance::Pages() const {
    std::int64_t pages = 0;
    for (const std::int64_t count : counts_) pages += count;
    return pages;
}

const char* PageOriginName(PageOrigin origin) {
    switch (origin) {
    case PageOrigin::kCopied: return "copied";
    case PageOrigin::kRepairedAtJoint: return "repaired_at_joint";
    case PageOrigin::kFoundElsewhere: return "found_elsewhere";
    case PageOrigin::kZeroAllocated: return "zero_allocated_lost";
    case PageOrigin::kZeroFree: return "zero_free";
    case PageOrigin::kZeroUnknown: return "zero_allocation_unknown";
    case PageOrigin::kUnconfirmed: return "kept_as_read_unconfirmed";
    case PageOrigin::kUnreadable: return "unreadable";
    case PageOrigin::kFileSystemRecord: return "file_system_record";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

const char* SplitEvidenceName(SplitEvidence evidence) {
    switch (evidence) {
    case SplitEvidence::kNone: return "none";
    case SplitEvidence::kChecksum: return "checksum";
    case SplitEvidence::kTornBitsAndStructure: return "torn_bits_and_structure";
    case SplitEvidence::kStructure: return "structure";
    }
    return "?";
}

std::string ProvenanceSummaryLine(const PageProvenance& provenance) {
    // Captions are looked up by the numeric value of PageOrigin, so their order must match the
    // enum.
    static constexpr std::array<const char*, kPageOriginCount> kCaptions = {
        "复制", "接缝修复", "他处取回", "补零(已分配,数据丢失)", "补零(空闲)", "补零(分配未知)", "未经确认", "不可读",
        "文件系统记录",
    };
    std::string line = "页面来源(PAGES):";
    for (std::size_t i = 0; i < kPageOriginCount; ++i) {
        // The build itself never takes a page from a record; the count is said once there are any.
        const auto origin = static_cast<PageOrigin>(i);
        if (origin == PageOrigin::kFileSystemRecord && provenance.Count(origin) == 0)
            continue;
        // Index 0 is kCopied, which is never skipped, so only the first caption gets a space and
        // every later one a comma.
        line += i == 0 ? " " : ", ";
        line += kCaptions[i];
        line += ' ';
        line += std::to_string(provenance.Count(static_cast<PageOrigin>(i)));
    }
    return line;
}

} // namespace vorthal
