// Which database each row of the database file list is, and which rows are copies of one
// database. Test, staging and production copies restored from one backup carry the same file
// name and size; their boot pages (page 9) tell them apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/database_catalogue.h"
#include "catalogue/fragment_reader.h"
#include "page/boot_page.h"

namespace vorthal {

struct DatabaseIdentity {
    // The boot page of the row's first fragment; nothing when the fragment does not reach page
    // 9, the page cannot be read or is no boot page.
    std::optional<BootInfo> boot;
    // The other rows (captions) with the same name; a row's name carries the path and the size
    // of the file as its pages 32 and 0 say. Rows without a name are nobody's copies.
    std::vector<std::int32_t> copies;
};

// One identity per row, in the order of `rows`. Reads one page per row.
std::vector<DatabaseIdentity> IdentifyDatabaseFiles(const std::vector<DatabaseFileRow>& rows,
                                                    FragmentSectorReader& reader);

// "Northwind, checkpoint (19:186:2)", or "-" when the boot page is not known.
std::string DatabaseIdentityText(const DatabaseIdentity& identity);

// "copy of rows 3, 7", or "-" when no other row has the same name.
std::string CopiesText(const DatabaseIdentity& identity);

} // namespace vorthal
