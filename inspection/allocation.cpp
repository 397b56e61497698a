/*
 * Reads what a data file's allocation pages say about file 1. PfsAllocation::Read visits the PFS
 * page of each interval, keeps one allocated bit per page, and marks an interval unknown when its
 * PFS page fails to read or is not the PFS page of that number; At then answers free, allocated or
 * unknown. ReadIamChain follows an allocation unit's IAM pages by their next-page links and takes
 * each page's single-page slots and extent bitmap through TakeIamClaims. It stops at the first
 * link that leaves file 1, loops or runs past the file, or at a page that is not a readable IAM
 * page, and writes why into `problems`.
 */
#include "inspection/allocation.h"

#include <array>
#include <set>

#include "base/bytes.h"
#include "page/allocation_pages.h"
#include "page/page_bytes.h"
#include "page/page_header.h"
#include "page/page_records.h"

namespace vorthal {
namespace {

constexpr std::uint16_t kDataFile = 1;
// Row 0 of an IAM page as its payload: the offsets from the payload's start.
constexpr auto kIamRangeStart = static_cast<std::size_t>(kIamRangeStartOffset - kRowHeaderBytes);
constexpr auto kIamSingleSlots = static_cast<std::size_t>(kIamSinglePageOffset - kRowHeaderBytes);
constexpr auto kIamSingleSlotCount = static_cast<std::size_t>(kIamSinglePageSlots);
constexpr auto kPointerBytes = static_cast<std::size_t>(kPagePointerBytes);


std::string PageText(std::int64_t page) {
    return "page " + std::to_string(page);
}

// The PFS page of interval `interval` (page 1 for the first one).
std::int64_t PfsPageOf(std::int64_t interval) {
    // Interval 0's PFS page is page 1, and each later one is the first page of its interval:
    // interval 3 gives page 3 * kPagesPerPfsInterval.
    return interval == 0 ? 1 : interval * kPagesPerPfsInterval;
}

// Six little-endian bytes: a signed 32-bit page number, then a 16-bit file number.
PagePointer PointerAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return {LoadLE32Signed(bytes.data() + at), LoadLE16(bytes.data() + at + 4)};
}

// Takes the claims of one IAM page; false when its rows are not readable.
bool TakeIamClaims(PageBytes page, std::int64_t filePages, UnitAllocation& allocation) {
    const auto header = RowPayload(page, 0);
    const auto bitmap = RowPayload(page, 1);
    // Row 0 must hold every single-page slot before any claim is taken, so a page that fails here
    // adds nothing to `allocation`.
    if (!header || !bitmap || header->size() < kIamSingleSlots + kIamSingleSlotCount * kPointerBytes)
        return false;
    for (std::size_t s = 0; s < kIamSingleSlotCount; ++s) {
        const PagePointer single = PointerAt(*header, kIamSingleSlots + s * kPointerBytes);
        // Empty slots (page 0) and pages of other files are passed over.
        if (single.page > 0 && single.file == kDataFile)
            allocation.singlePages.push_back(single.page);
    }
    const PagePointer start = PointerAt(*header, kIamRangeStart);
    if (start.file != kDataFile || start.page < 0)
        return true; // the range lies in another file of the database
    // Bits that map past the file's end are dropped. With a 100-page file and a range starting at
    // page 64, mapped is 36, so bits 0 to 4 (offsets 0 to 32) count and bit 5 (offset 40) does
    // not. A range starting past the end keeps no extents.
    const std::int64_t mapped = std::min<std::int64_t>(kPagesPerIamInterval, filePages - start.page);
    for (std::size_t byte = 0; byte < bitmap->size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            if (((*bitmap)[byte] >> bit & 1) == 0)
                continue;
            // Each bit is one extent of eight pages, least significant bit first: byte 1, bit 2
            // gives (8 + 2) * 8 = 80, the extent at start.page + 80.
            const std::int64_t offset =
                static_cast<std::int64_t>(byte * 8 + static_cast<std::size_t>(bit)) * 8;
            if (offset < mapped)
                allocation.extents.push_back(static_cast<std::int32_t>(start.page + offset));
        }
    }
    return true;
}

} // namespace

PfsAllocation PfsAllocation::Read(PageSource& source, std::int64_t pages,
                                  std::vector<std::string>& problems) {
    // Whole intervals: a PFS page also tells about allocated pages that a short file lacks.
    PfsAllocation pfs;
    // Rounds up to whole intervals; a page count of zero or less gives none, so every At then
    // answers unknown.
    const std::int64_t intervals =
        std::max<std::int64_t>(pages + kPagesPerPfsInterval - 1, 0) / kPagesPerPfsInterval;
    pfs.allocated_.assign(static_cast<std::size_t>(intervals * kPagesPerPfsInterval), false);
    pfs.intervalKnown_.assign(static_cast<std::size_t>(intervals), false);
    PageBuffer page{};
    for (std::int64_t interval = 0; interval < intervals; ++interval) {
        const std::int64_t pfsPage = PfsPageOf(interval);
        const bool read = ReadRestoredPage(source, pfsPage, page);
        const auto row = read && PageHeader::At(page.data()).pageType() == kPfsPageType &&
                                 PageHeader::At(page.data()).pageNumber() == pfsPage
                             ? RowPayload(page, 0)
                             : std::nullopt;
        if (!row) {
            problems.push_back("the free-space page " + std::to_string(pfsPage) +
                               (read ? " is not a free-space page" : " could not be read") +
                               ": zero pages of its range are taken for free");
            continue;
        }
        pfs.intervalKnown_[static_cast<std::size_t>(interval)] = true;
        const std::int64_t first = interval * kPagesPerPfsInterval;
        // A row shorter than the interval leaves its remaining pages marked free inside a known
        // interval.
        const std::int64_t count =
            std::min<std::int64_t>(static_cast<std::int64_t>(row->size()), kPagesPerPfsInterval);
        for (std::int64_t j = 0; j < count; ++j)
            pfs.allocated_[static_cast<std::size_t>(first + j)] =
                ((*row)[static_cast<std::size_t>(j)] & kPfsAllocatedBit) != 0;
    }
    return pfs;
}

PfsAllocation::State PfsAllocation::At(std::int64_t page) const {
    // Pages outside the whole intervals, or in an interval whose PFS page was rejected, are
    // unknown.
    if (page < 0 || page >= static_cast<std::int64_t>(allocated_.size()))
        return State::kUnknown;
    if (!intervalKnown_[static_cast<std::size_t>(page / kPagesPerPfsInterval)])
        return State::kUnknown;
    return allocated_[static_cast<std::size_t>(page)] ? State::kAllocated : State::kFree;
}

UnitAllocation ReadIamChain(PageSource& source, PagePointer firstIam, const std::string& what,
                            std::vector<std::string>& problems) {
    UnitAllocation allocation;
    std::set<std::int32_t> visited;
    PageBuffer page{};
    PagePointer next = firstIam;
    // A null first pointer ends at once, with empty lists and complete still true.
    while (!next.IsNull()) {
        auto brokenAt = [&](const std::string& reason) {
            problems.push_back(what + ": its allocation map breaks off at " + PageText(next.page) + " (" +
                               reason + ")");
            allocation.complete = false;
        };
        if (next.file != kDataFile || next.page <= 0) {
            brokenAt("a link into file " + std::to_string(next.file));
            break;
        }
        if (!visited.insert(next.page).second) {
            brokenAt("the chain loops");
            break;
        }
        // Set before the checks that can fail and cleared once the page is taken. It therefore
        // names a page only when the chain broke at a new page of file 1; a foreign link or a loop
        // leaves it empty.
        allocation.brokenPage = next.page; // until the page proves to be a map page
        if (next.page >= source.PageCount()) {
            brokenAt("past the end of the file");
            break;
        }
        if (!ReadRestoredPage(source, next.page, page)) {
            brokenAt("unreadable");
            break;
        }
        const PageHeader header = PageHeader::At(page.data());
        if (header.pageType() != kIamPageType || header.pageNumber() != next.page) {
            brokenAt("not an allocation map page");
            break;
        }
        if (!TakeIamClaims(page, source.PageCount(), allocation)) {
            brokenAt("its rows cannot be read");
            break;
        }
        allocation.iamPages.push_back(next.page);
        allocation.brokenPage.reset();
        // The next link comes from the page header's bytes 16 to 21, in the same layout PointerAt
        // reads.
        next = {LoadLE32Signed(page.data() + 16), LoadLE16(page.data() + 20)};
    }
    return allocation;
}

} // namespace vorthal
