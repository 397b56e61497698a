// What a database file holds, read from its own catalogue: the database, its user tables with
// their indexes, allocation units, pages and recorded row counts, and the pages each of them
// lost. Works on any source of pages: an original file, a rebuilt one, pages in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "inspection/page_condition.h"
#include "inspection/page_source.h"
#include "page/boot_page.h"

namespace vorthal {

struct LostPage {
    std::int32_t page = 0;
    PageCondition condition = PageCondition::kZero;
};

struct AllocationUnitInfo {
    std::int64_t id = 0;
    std::uint8_t type = 0;            // 1 in-row data, 2 large objects, 3 row overflow
    std::int64_t recordedPages = 0;   // used pages as the catalogue records them
    std::int64_t pages = 0;           // pages its allocation map gives it (maps included)
    std::int64_t unverifiedPages = 0; // present, but without page verification to check them
    std::vector<LostPage> lost;
    bool mapComplete = true; // false when its chain of allocation maps broke off
};

struct IndexInfo {
    std::int32_t indexId = 0; // 0 heap, 1 clustered, more: nonclustered
    std::string name;         // empty for a heap
    std::int64_t rows = 0;    // as recorded, over all partitions
    std::vector<AllocationUnitInfo> units;

    std::int64_t Pages() const;
    std::int64_t LostPages() const;
};

struct TableInfo {
    std::int32_t objectId = 0;
    std::string schema;
    std::string name;
    std::int64_t rows = 0; // as recorded for the heap or clustered index
    std::vector<IndexInfo> indexes;

    std::int64_t Pages() const;
    std::int64_t LostPages() const;
    // Its heap or clustered index and every index's allocation units are known, none of its
    // pages was lost, and its allocation maps could be read to the end.
    bool Whole() const;
};

struct DatabaseInspection {
    std::optional<BootInfo> boot;
    std::int64_t filePages = 0;
    std::vector<TableInfo> tables; // ordered by schema, then name
    // What could not be read, one sentence each.
    std::vector<std::string> problems;
};

// `unreadablePages`: pages whose zeros stand for a read that failed when the file was rebuilt.
DatabaseInspection InspectDatabase(PageSource& source, const std::set<std::int32_t>& unreadablePages = {});

} // namespace vorthal
