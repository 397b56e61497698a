// Where every page of a rebuilt file came from: copied from a sector of the source, repaired at
// the joint of two fragments, completed from sectors found elsewhere, or written as a zero page
// (lost where the allocation pages say allocated, or free), kept as read without confirmation,
// or unreadable. The operator learns from it which pages to trust and which were lost; kept as
// runs of pages, so a file of millions of plain copies costs one entry per fragment.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/page_geometry.h"
#include "page/page_versions.h"

namespace vorthal {

enum class PageOrigin : std::uint8_t {
    kCopied,          // copied as read from the source
    kRepairedAtJoint, // head as read, tail from the sectors in front of the next fragment
    kFoundElsewhere,  // tail from sectors that the search found away from the joint
    kZeroAllocated,   // zero page where the allocation pages say allocated: lost data
    kZeroFree,        // zero page where the allocation pages say free
    kZeroUnknown,     // zero page where no allocation page told
    kUnconfirmed,     // kept as read: a cluster boundary may cut it and no version was confirmed
    kUnreadable,      // could not be read: zero page
    kFileSystemRecord, // where the file system's surviving record of the file puts it, the page agreeing
};
inline constexpr std::size_t kPageOriginCount = 9;

struct ProvenanceRun {
    std::int64_t firstPage = 0;
    std::int64_t pageCount = 0;
    PageOrigin origin = PageOrigin::kCopied;
    // Copied, repaired, found, unconfirmed, unreadable: the source sector of the first page (its
    // head for a repaired page). -1 for zero pages.
    SectorNumber sourceSector = -1;
    // Repaired and found: where the tail was taken from and how many sectors it has.
    SectorNumber tailSector = -1;
    std::int32_t tailSectors = 0;
    SplitEvidence evidence = SplitEvidence::kNone;

    bool operator==(const ProvenanceRun&) const = default;
};

// The allocation the page map learned for a page: kPageAllocated, kPageFree or kNotLearned.
using AllocationOf = std::function<std::uint8_t(std::int64_t page)>;

class PageProvenance {
public:
    // Appends pages in file order; a run that continues the last one (same origin, the next
    // pages and, for copies, the next sectors) extends it.
    void Append(const ProvenanceRun& run);
    // `count` zero pages from `firstPage`, as allocated, free or unknown by `allocationOf`
    // (unknown for all when it is empty).
    void AppendZeroPages(std::int64_t firstPage, std::int64_t count, const AllocationOf& allocationOf);
    // Replaces what the last page appended was said to be (a joint page that was repaired).
    void ReviseLastPage(const ProvenanceRun& page);
    // Replaces what page `page.firstPage`, appended before, was said to be (a page completed
    // after the build went past it); nothing happens when no run holds it.
    void RevisePage(const ProvenanceRun& page);

    const std::vector<ProvenanceRun>& Runs() const { return runs_; }
    std::int64_t Count(PageOrigin origin) const { return counts_[static_cast<std::size_t>(origin)]; }
    std::int64_t Pages() const;

private:
    std::vector<ProvenanceRun> runs_;
    std::array<std::int64_t, kPageOriginCount> counts_{};
};

// "copied", "repaired_at_joint", ...: the names of the report.
const char* PageOriginName(PageOrigin origin);
const char* SplitEvidenceName(SplitEvidence evidence);

// The line that ends the assembly log after a build: every count, in the order of PageOrigin.
std::string ProvenanceSummaryLine(const PageProvenance& provenance);

} // namespace vorthal
