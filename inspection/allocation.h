// What the allocation pages say: which pages are in use (PFS pages) and which pages each
// allocation unit owns (its chain of IAM pages). Only file 1 is read; pages that other files
// of the database hold are outside what a single data file can tell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspection/page_source.h"
#include "page/allocation_pages.h"
#include "page/boot_page.h"

namespace vorthal {

// One bit per page from the PFS pages; the pages of an interval whose PFS page could not be
// read are unknown.
class PfsAllocation {
  public:
    enum class State : std::uint8_t { kFree, kAllocated, kUnknown };

    // Reads the PFS pages of a file of `pages` pages; each one that cannot be read or is not a
    // PFS page adds a line to `problems`.
    static PfsAllocation Read(PageSource& source, std::int64_t pages, std::vector<std::string>& problems);

    State At(std::int64_t page) const;

  private:
    std::vector<bool> allocated_;
    std::vector<bool> intervalKnown_;
};

// The pages an allocation unit owns according to its IAM chain.
struct UnitAllocation {
    std::vector<std::int32_t> iamPages;
    std::vector<std::int32_t> singlePages;
    std::vector<std::int32_t> extents; // first page of each extent the bitmaps allocate
    bool complete = true;              // false when the chain broke off
    // The page of file 1 where it broke off, when a link named one that is not a map page.
    std::optional<std::int32_t> brokenPage;
};

// Walks the IAM chain from `firstIam`; every IAM page must be of type 10 and carry its own page
// number. Problems go to `problems`, prefixed with `what` (the unit's description).
UnitAllocation ReadIamChain(PageSource& source, PagePointer firstIam, const std::string& what,
                            std::vector<std::string>& problems);

} // namespace vorthal
