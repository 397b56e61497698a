/*
 * Judges one page read from the file against the table that the allocation pages say owns it, and
 * names the result. ClassifyPage checks in order that the page is not all zero, that its page
 * verification holds where it has one, and that its header names this page in file 1 and the
 * expected owner.
 */
#include "inspection/page_condition.h"

#include <algorithm>

#include "base/bytes.h"
#include "page/page_header.h"
#include "page/page_verification.h"

namespace vorthal {
namespace {

constexpr std::uint16_t kDataFile = 1;

bool IsAllZero(PageBytes page) {
    return std::all_of(page.begin(), page.end(), [](std::uint8_t byte) { return byte == 0; });
}

bool HasVerification(PageBytes page) {
    // The low four bits of the flag byte give the kind of verification; any other kind counts as
    // none.
    const std::uint8_t kind = page[kVerificationFlagOffset] & 0x0F;
    return kind == kTornPageVerification || kind == kChecksumVerification;
}

// The header fields read here lie in the first sector, which torn-page marking never changes.
bool HeaderFits(PageBytes page, std::int64_t pageNumber, const PageOwner& owner) {
    const PageHeader header = PageHeader::At(page.data());
    if (header.pageNumber() != pageNumber || header.fileNumber() != kDataFile)
        return false;
    // The object id alternative applies only when one is given; with a zero owner object it would
    // match every header whose object id is zero.
    return HeaderAllocationUnit(page.data()) == owner.unitId ||
           (owner.objectId != 0 && header.objectId() == owner.objectId);
}

} // namespace

std::int64_t HeaderAllocationUnit(const std::uint8_t* page) {
    // E.g. index id 1 and object id 5 give (1 << 48) | (5 << 16) = 281474977038336.
    const auto objectId = static_cast<std::uint32_t>(LoadLE32(page + 24));
    const std::uint16_t indexId = LoadLE16(page + 6);
    return static_cast<std::int64_t>((std::uint64_t{indexId} << 48) | (std::uint64_t{objectId} << 16));
}

bool IsLost(PageCondition condition) {
    // Unprotected pages count as kept: their header fits even though their contents cannot be
    // checked.
    return condition != PageCondition::kIntact && condition != PageCondition::kUnprotected;
}

std::string_view ConditionName(PageCondition condition) {
    switch (condition) {
    case PageCondition::kIntact:
        return "intact";
    case PageCondition::kUnprotected:
        return "unverified";
    case PageCondition::kZero:
        return "zero";
    case PageCondition::kDamaged:
        return "damaged";
    case PageCondition::kForeign:
        return "foreign";
    case PageCondition::kUnreadable:
        return "unreadable";
    case PageCondition::kMissing:
        return "missing";
    }
    return "unknown";
}

PageCondition ClassifyPage(PageBytes page, std::int64_t pageNumber, const PageOwner& owner) {
    // Checked first, so an all-zero page is reported as zero rather than as foreign.
    if (IsAllZero(page))
        return PageCondition::kZero;
    const bool protectedPage = HasVerification(page);
    // Verification comes before the header check, so a page that fails it is called damaged, not
    // foreign.
    if (protectedPage && !VerifyPage(page))
        return PageCondition::kDamaged;
    if (!HeaderFits(page, pageNumber, owner))
        return PageCondition::kForeign;
    return protectedPage ? PageCondition::kIntact : PageCondition::kUnprotected;
}

} // namespace vorthal
