// Boot sector parsing and source selection over any bytes: an image file answered as a partition
// or as a whole disk, the same bytes as a volume and as a physical drive, and the boot sector's
// cluster range and reported size.
#include "disk/boot_sector.h"
#include "disk/source_selection.h"
#include "fuzz/fuzz_input.h"
#include "tests/fixtures/fake_device_platform.h"

using namespace vorthal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool answerPartition = (data[0] & 1) != 0;
    const std::vector<std::uint8_t> image(data + 1, data + size);

    fixtures::FakeDevicePlatform platform;
    platform.opener.AddPath("image.img", {image, {}, 0});
    platform.AddDrive({0, "/dev/fuzz", {0, static_cast<SectorNumber>(image.size() / 512)}}, {image, {}, 512});
    platform.AddVolume({1, "/dev/fuzz1", "FUZZ", "vfat"}, static_cast<std::int64_t>(image.size()), {image, {}, 512});

    fuzz::QuietObserver observer(answerPartition);
    DataSourceState state;
    SourceControls controls;
    SectorAccess access(state, platform);
    SourceSelection selection{state, access, controls, observer};
    ChooseImageFile(selection, platform, "image.img");
    ChooseVolume(selection, platform, VolumeItem{"/dev/fuzz1 [FUZZ]", 1});
    ChoosePhysicalDrive(selection, platform, DriveItem{"本地磁盘 0", 0});

    std::vector<std::uint8_t> sector(512, 0);
    std::copy_n(image.begin(), std::min<std::size_t>(image.size(), 512), sector.begin());
    ParseBootSectorBytes(sector);
    VolumeClusterRange(sector);
    FileSystemReportedBytes(sector, static_cast<std::int64_t>(image.size()));
    return 0;
}
