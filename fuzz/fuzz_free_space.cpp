// The free-space map over any partition: the FAT of a FAT32 volume, the $Bitmap file record of
// an NTFS volume with its run list and the runs it names; and one file record on its own.
#include "disk/boot_sector.h"
#include "disk/free_space_map.h"
#include "disk/ntfs_bitmap.h"
#include "disk/source_selection.h"
#include "fuzz/fuzz_input.h"
#include "tests/fixtures/memory_sector_device.h"

using namespace vorthal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= kFileRecordBytes) {
        const Bytes record(data, kFileRecordBytes);
        if (const std::optional<std::size_t> attribute = FindDataAttribute(record)) DecodeDataRuns(record, *attribute);
    }
    fixtures::MemoryDeviceOpener opener;
    opener.AddPath("volume.img", {std::vector<std::uint8_t>(data, data + size), {}, 0});
    fuzz::QuietObserver observer(true); // a partition
    DataSourceState state;
    SourceControls controls;
    SectorAccess access(state, opener);
    SourceSelection selection{state, access, controls, observer};
    if (!ChooseImageFile(selection, opener, "volume.img") || !state.hasFileSystem) return 0;

    static std::vector<std::uint8_t> transferBuffer(kTransferBufferBytes);
    FreeSpaceMap map;
    BuildFreeSpaceMap(map, {access, state, observer}, transferBuffer);
    const SectorNumber sectors = static_cast<SectorNumber>(size / 512);
    for (SectorNumber sector = 0; sector < sectors; sector += 7)
        map.IsClusterAllocated(sector, state.fileSystemName, state.fileSystemClusterSectors, state.dataStartSector);
    map.CountSetBits(0, static_cast<std::int64_t>(map.bytes().size()) * 8 + 9);
    return 0;
}
