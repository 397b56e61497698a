// Whether a page's own structure holds together: the header's slot count, free-data offset and
// free count against each other, and the slot array at the end of the page against the rows it
// points at (inside the used part of the page, one row per offset, rows that do not run into
// each other, status bytes that the page type allows). The slot array lies in the last sector,
// which a cluster boundary puts in the tail of a split page, so a tail taken from the wrong
// place seldom agrees; it is the evidence a page without page verification has, and it backs
// the torn-bit check, which a wrong tail passes far too often.
#pragma once

#include "page/page_bytes.h"

namespace vorthal {

enum class StructureVerdict {
    kAgrees,
    kDisagrees,
    kNothingToCheck, // no slots: nothing in the page ties its end to its header
};

// The page as it lies on disk (torn bits as stored); they are restored on a copy first.
StructureVerdict CheckPageStructure(PageBytes page);

// True when a sector after the first begins with the header of a page of the same file: the
// sectors from there on belong to another page.
bool HoldsAnotherPageHeader(PageBytes page);

} // namespace vorthal
