// The four recognition tests the scan applies to the header of every candidate position. The
// tests are pure and allocate nothing: they run up to once per sector of a disk.
#pragma once

#include <cstdint>

#include "page/page_header.h"

namespace vorthal {

// An ordinary page of the target file with a page number of at least 1.
bool IsDataPage(const PageHeader& header, std::uint16_t targetFileNumber);
// Page 0, the file header page, of the target file.
bool IsFileHeaderPage(const PageHeader& header, std::uint16_t targetFileNumber);
// Page 1, the first page-free-space page, of the target file.
bool IsFirstPfsPage(const PageHeader& header, std::uint16_t targetFileNumber);
// A data page of `fileNumber` carrying exactly `expectedPageNumber`: the next page of a run.
bool IsNextPage(std::uint16_t fileNumber, std::int32_t expectedPageNumber, const PageHeader& header);

} // namespace vorthal
