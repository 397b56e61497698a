// What the scan and the analysis read of the database file itself: its size from the file
// header page (page 0) and its path from page 32.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "page/page_bytes.h"

namespace vorthal {

// The database file's size in pages from its file header page (page 0, torn bits restored):
// the signed 32-bit number in front of the first four FF bytes at or after the row 0 offset.
// Nothing when there is no such number on the page.
std::optional<std::int32_t> ReadDatabaseFileSize(PageBytes page);

// The database file's path from page 32 (torn bits restored), as UTF-8 text ending ".mdf":
// the UTF-16LE text between a run of two blanks and ".mdf". Nothing when the page holds no
// such text.
std::optional<std::string> ReadDatabaseFileName(PageBytes page);

} // namespace vorthal
