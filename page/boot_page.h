// The boot page (page 9 of file 1): what the database says about itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "page/page_bytes.h"
#include "page/page_header.h"

namespace vorthal {

inline constexpr std::int64_t kBootPage = 9;

// A page address: page number within a file of the database.
struct PagePointer {
    std::int32_t page = 0;
    std::uint16_t file = 0;
    bool IsNull() const { return page == 0 && file == 0; }
    bool operator==(const PagePointer&) const = default;
};

struct BootInfo {
    std::string name;
    std::int32_t version = 0;         // the physical version of the file format in use
    std::int32_t createVersion = 0;   // the version that created the database
    LogSequenceNumber checkpoint;     // of the last checkpoint
    PagePointer firstAllocationUnits; // the first page of the table of allocation units
};

// The boot record of a page of type 13 (torn bits restored); nothing when the page is not a
// boot page or its record is too short for the fields read here.
std::optional<BootInfo> ReadBootPage(PageBytes page);

} // namespace vorthal
