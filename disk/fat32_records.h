// The files a FAT32 volume still records: every directory reachable from the root, live
// directories by their chains and deleted ones by their first cluster, and in them the live
// and deleted entries of files of a database file's size.
#pragma once

#include <vector>

#include "disk/fat_table.h"
#include "disk/file_system_record.h"

namespace vorthal {

// A live file's extents follow its chain. A deleted file's chain is cleared when it is
// deleted: where the chain from its first cluster is still whole it is followed, otherwise its
// content is taken to lie in the free clusters from its first cluster on.
std::vector<FileSystemRecord> ReadFat32Records(const Fat32Geometry& geometry, const SectorRangeReader& read);

} // namespace vorthal
