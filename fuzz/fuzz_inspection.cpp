// The reader of a database file's own catalogue over any file: the boot page, the system base
// tables, the allocation maps and the pages each table lost, and the lines the operator reads.
#include <set>

#include "inspection/database_inspection.h"
#include "inspection/page_source.h"

using namespace vorthal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryPageSource source(std::span<const std::uint8_t>(data, size));
    InspectDatabase(source);
    // The same file as rebuilt with its first pages unreadable.
    InspectDatabase(source, std::set<std::int32_t>{0, 1, 9, 16, 17});
    return 0;
}
