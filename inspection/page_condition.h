// What became of one page that the allocation pages say a table owns.
#pragma once

#include <cstdint>
#include <string_view>

#include "page/page_bytes.h"

namespace vorthal {

enum class PageCondition : std::uint8_t {
    kIntact,      // passes its page verification and its header names the page and its owner
    kUnprotected, // no page verification in force: the header fits, the contents cannot be checked
    kZero,        // all zero: the page did not come back
    kDamaged,     // fails its page verification
    kForeign,     // the header names another page or another owner: not this table's page
    kUnreadable,  // the read failed
    kMissing,     // past the end of the file
};

// True for the conditions in which the page's contents are lost.
bool IsLost(PageCondition condition);
std::string_view ConditionName(PageCondition condition);

// Who may own a page: the allocation unit, and the object whose pages still carry the object
// id in their header (files upgraded from the 2000 format keep such pages).
struct PageOwner {
    std::int64_t unitId = 0;
    std::int32_t objectId = 0;
};

// The allocation unit a page header names: (index id << 48) | (object id << 16).
std::int64_t HeaderAllocationUnit(const std::uint8_t* page);

// The condition of page `pageNumber` as read (torn bits not yet restored).
PageCondition ClassifyPage(PageBytes page, std::int64_t pageNumber, const PageOwner& owner);

} // namespace vorthal
