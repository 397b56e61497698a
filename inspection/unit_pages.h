// The pages of one allocation unit, each read and judged: how many it has and which of them
// were lost.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "inspection/allocation.h"
#include "inspection/database_inspection.h"
#include "inspection/page_source.h"

namespace vorthal {

// What is known about the pages besides their bytes.
struct PageEvidence {
    const PfsAllocation& pfs;
    const std::set<std::int32_t>& unreadablePages; // zero pages that stand for failed reads
};

// Fills `unit` (pages, unverified and lost pages, mapComplete) from the IAM chain that starts
// at `firstIam`. A page counts when the PFS pages mark it allocated; where they are unknown, a
// page counts only when it holds something, since an unused page of an extent is zero too.
void TakeUnitPages(PageSource& source, const PageEvidence& evidence, PagePointer firstIam,
                   const PageOwner& owner, const std::string& what, AllocationUnitInfo& unit,
                   std::vector<std::string>& problems);

} // namespace vorthal
