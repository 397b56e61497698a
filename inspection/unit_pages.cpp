/*
 * Reads the IAM chain of one allocation unit, then reads and judges every page the chain claims,
 * counting each into the unit's info. TakeUnitPages hands the file-local judge the IAM pages, the
 * broken chain page if there is one, the single pages and finally each extent. The judge shares
 * the PFS states, the set of zero pages that stand for failed reads, and the unit it fills. Lost
 * pages are gathered in the order met and sorted by page number at the end.
 */
#include "inspection/unit_pages.h"

#include "page/allocation_pages.h"

#include <algorithm>
#include <array>

namespace vorthal {
namespace {

class UnitPageJudge {
  public:
    UnitPageJudge(PageSource& source, const PageEvidence& evidence, const PageOwner& owner,
                  AllocationUnitInfo& unit)
        : source_(source), pfs_(evidence.pfs), unreadable_(evidence.unreadablePages), owner_(owner),
          unit_(unit) {}

    // A page the unit owns without doubt (an allocation map page or a single page).
    void TakeOwnedPage(std::int32_t page) {
        // A page past the end of the file is counted as missing without any read.
        if (page >= source_.PageCount()) {
            Count(page, PageCondition::kMissing);
            return;
        }
        std::array<std::uint8_t, kPageSize> bytes{};
        if (!source_.ReadPage(page, bytes)) {
            Count(page, PageCondition::kUnreadable);
            return;
        }
        Count(page, ClassifyPage(bytes, page, owner_));
    }

    // The eight pages of an extent, of which the PFS pages say which are in use.
    void TakeExtent(std::int32_t first) {
        // How many of the extent's eight pages lie in the file: with 100 pages and first 96,
        // inFile is 4; an extent wholly past the end gives 0, and no read is tried.
        const std::int64_t inFile = std::clamp<std::int64_t>(source_.PageCount() - first, 0, kPagesPerExtent);
        const bool read =
            inFile > 0 &&
            source_.ReadPages(first, inFile,
                              std::span(extent_).first(static_cast<std::size_t>(inFile) * kPageSize));
        for (std::int64_t i = 0; i < kPagesPerExtent; ++i) {
            const auto page = static_cast<std::int32_t>(first + i);
            const PfsAllocation::State state = pfs_.At(page);
            // Free pages are not counted at all, whether or not they lie in the file.
            if (state == PfsAllocation::State::kFree)
                continue;
            // Past the end of the file, only pages the PFS marks allocated count as missing; pages
            // of unknown state there are dropped.
            if (i >= inFile) {
                if (state == PfsAllocation::State::kAllocated)
                    Count(page, PageCondition::kMissing);
                continue;
            }
            if (!read) {
                TakeOwnedPage(page); // read singly: one bad sector costs its own page only
                continue;
            }
            const PageBytes bytes(extent_.data() + i * static_cast<std::int64_t>(kPageSize), kPageSize);
            const PageCondition condition = ClassifyPage(bytes, page, owner_);
            // With the PFS state unknown, a zero page is taken for an unused page of the extent
            // and left out of every count.
            if (state == PfsAllocation::State::kUnknown && condition == PageCondition::kZero)
                continue;
            Count(page, condition);
        }
    }

  private:
    void Count(std::int32_t page, PageCondition condition) {
        // A zero page that stands for a failed read is counted as unreadable rather than as zero.
        if (condition == PageCondition::kZero && unreadable_.count(page) != 0)
            condition = PageCondition::kUnreadable;
        // Every page passed here adds to the unit's total whatever its condition; only unprotected
        // pages also add to the unverified count.
        ++unit_.pages;
        if (condition == PageCondition::kUnprotected)
            ++unit_.unverifiedPages;
        if (IsLost(condition))
            unit_.lost.push_back({page, condition});
    }

    PageSource& source_;
    const PfsAllocation& pfs_;
    const std::set<std::int32_t>& unreadable_;
    PageOwner owner_;
    AllocationUnitInfo& unit_;
    std::array<std::uint8_t, kPagesPerExtent * kPageSize> extent_{};
};

} // namespace

void TakeUnitPages(PageSource& source, const PageEvidence& evidence, PagePointer firstIam,
                   const PageOwner& owner, const std::string& what, AllocationUnitInfo& unit,
                   std::vector<std::string>& problems) {
    const UnitAllocation allocation = ReadIamChain(source, firstIam, what, problems);
    // The pages the chain did yield are still judged when the chain is incomplete.
    unit.mapComplete = allocation.complete;
    UnitPageJudge judge(source, evidence, owner, unit);
    for (const std::int32_t page : allocation.iamPages)
        judge.TakeOwnedPage(page);
    if (allocation.brokenPage)
        judge.TakeOwnedPage(*allocation.brokenPage);
    for (const std::int32_t page : allocation.singlePages)
        judge.TakeOwnedPage(page);
    for (const std::int32_t extent : allocation.extents)
        judge.TakeExtent(extent);
    // Pages are met in chain order, IAM and single pages before extents, so sorting puts the lost
    // list in page order.
    std::sort(unit.lost.begin(), unit.lost.end(),
              [](const LostPage& a, const LostPage& b) { return a.page < b.page; });
}

} // namespace vorthal
