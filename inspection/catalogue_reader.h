// Reads the database's own catalogue from its pages: the boot page, then the system base
// tables through their page chains, starting from the table of allocation units whose first
// page the boot page names. A chain that breaks off (a page lost, damaged or not of its table)
// is completed from the pages of file 1 whose header names that table and that the PFS pages
// mark allocated, so that one lost page costs its own rows only. Every problem is described.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inspection/allocation.h"
#include "inspection/page_source.h"
#include "inspection/system_tables.h"
#include "page/boot_page.h"

namespace vorthal {

struct CatalogueRows {
    std::optional<BootInfo> boot;
    std::vector<AllocationUnitRow> allocationUnits;
    std::vector<RowsetRow> rowsets;
    std::vector<ObjectRow> objects;
    std::vector<IndexRow> indexes;
    std::vector<SchemaRow> schemas;
    int layoutPlacesFromMetadata = 0; // column places the file's own metadata moved
};

CatalogueRows ReadCatalogue(PageSource& source, const PfsAllocation& allocation,
                            std::vector<std::string>& problems);

} // namespace vorthal
