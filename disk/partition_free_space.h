// The free-space map of one partition of a whole disk, read as if the partition were the
// source: its first FAT or its $Bitmap file, through the partition's own sector numbers.
#pragma once

#include <string>

#include "base/bytes.h"
#include "base/observer.h"
#include "disk/free_space_map.h"
#include "disk/sector_device.h"
#include "disk/source_layout.h"

namespace vorthal {

// Replaces the map with the allocation record of `region`'s file system, read from the disk at
// `diskPath` that `opener` opens. False, after the messages BuildFreeSpaceMap shows, when it
// cannot be read; false without a message when the region holds no FAT32 or NTFS volume.
// transferBuffer holds at least kTransferBufferBytes.
bool BuildPartitionFreeSpaceMap(FreeSpaceMap& map, const SourceRegion& region, const std::string& diskPath,
                                DeviceOpener& opener, Observer& observer, MutableBytes transferBuffer);

} // namespace vorthal
