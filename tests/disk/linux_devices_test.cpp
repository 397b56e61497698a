/*
 * Tests the Linux device layer against a sysfs block tree built by hand in a temporary folder, and
 * then against real device nodes. The unit tests cover the whole-disk name filter and the
 * open-failure messages. The listing test shows which disks PhysicalDrives keeps, how it orders
 * them, and how Volumes numbers the partitions. The libblkid and loop-device tests run only when
 * mkntfs is installed. They build a menu from the platform, choose an item through
 * SourceSelection, and check that SectorAccess reads back the image's own bytes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "disk/data_source_menu.h"
#include "disk/linux_devices.h"
#include "disk/source_selection.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/recording_observer.h"

namespace vorthal {
namespace {
namespace fs = std::filesystem;

// Accepted: sd, vd, hd and xvd disks, nvme namespaces, mmcblk devices and loop devices. Refused:
// partitions of any of these, mmcblk boot areas, loop partitions, nvme controller paths, and the
// zram, ram, dm, md and sr families.
TEST(LinuxDevices, WholeDiskNames) {
    for (const char* name :
         {"sda", "sdab", "vdb", "hda", "xvda", "nvme0n1", "nvme12n3", "mmcblk0", "loop7"}) {
        EXPECT_TRUE(IsWholeDiskName(name)) << name;
    }
    for (const char* name : {"sda1", "nvme0n1p1", "mmcblk0p1", "mmcblk0boot0", "zram0", "ram0", "dm-0", "md0",
                             "sr0", "loop0p1", "nvme0c0n1"}) {
        EXPECT_FALSE(IsWholeDiskName(name)) << name;
    }
}

// Only EACCES and EPERM get the advice about root or the disk group appended. Any other error,
// such as ENOMEDIUM, gives the system's text alone.
TEST(LinuxDevices, OpenFailuresSayWhatToDoAboutAPermission) {
    EXPECT_EQ(DeviceOpenFailure(EACCES), "Permission denied: run as root or as a member of the disk group");
    EXPECT_EQ(DeviceOpenFailure(EPERM), "Operation not permitted: run as root or as a member of the disk group");
    EXPECT_EQ(DeviceOpenFailure(ENOMEDIUM), "No medium found");
}

// Creates any missing parent folders. Every value ends with a newline, as kernel attribute files
// do, so the code under test must accept the trailing newline.
void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << '\n';
}

// A /sys/block as the kernel lays it out, with the files the platform reads.
void AddDisk(const fs::path& sys, const std::string& name, SectorNumber sectors, bool removable = false) {
    // The size file holds a count of 512-byte sectors. The removable file holds "1" or "0".
    WriteText(sys / name / "size", std::to_string(sectors));
    WriteText(sys / name / "removable", removable ? "1" : "0");
}

// A folder nested in its disk's folder and holding a partition file is what marks a partition. The
// size is fixed because only the numbering and order are checked.
void AddPartition(const fs::path& sys, const std::string& disk, const std::string& name, int number) {
    WriteText(sys / disk / name / "partition", std::to_string(number));
    WriteText(sys / disk / name / "size", "1000");
}

TEST(LinuxDevices, ListsWholeDisksAndNumbersTheirPartitions) {
    fixtures::TempDir dir;
    const fs::path sys = dir / "block";
    // The partitions are added out of order, and sda10 sorts before sda2 by name. The volume
    // checks below therefore show ordering by partition number.
    AddDisk(sys, "sda", 976773168);
    AddPartition(sys, "sda", "sda10", 10);
    AddPartition(sys, "sda", "sda2", 2);
    AddPartition(sys, "sda", "sda1", 1);
    AddDisk(sys, "sdb", 0, true); // a card reader without a card
    AddDisk(sys, "sdc", 2000000, true);
    AddDisk(sys, "loop0", 4096);
    // A backing_file is what shows loop0 as attached. loop1 has none and zero size.
    WriteText(sys / "loop0" / "loop" / "backing_file", "/srv/disk.img");
    AddDisk(sys, "loop1", 0); // unattached
    AddDisk(sys, "zram0", 8192);
    AddDisk(sys, "nvme0n1", 2048000);
    AddPartition(sys, "nvme0n1", "nvme0n1p1", 1);

    LinuxDevicePlatform platform(sys, dir / "dev");
    const auto drives = platform.PhysicalDrives();
    // Four drives remain: loop0, nvme0n1, sda and sdc. sdb and loop1 are left out for their zero
    // size, and zram0 is left out by its name.
    ASSERT_EQ(drives.size(), 4u);
    const std::vector<std::string> paths{drives[0].devicePath, drives[1].devicePath, drives[2].devicePath,
                                         drives[3].devicePath};
    const std::string dev = (dir / "dev").string() + "/";
    // Drives come out sorted by name, each with a device path under the given dev folder.
    EXPECT_EQ(paths, (std::vector<std::string>{dev + "loop0", dev + "nvme0n1", dev + "sda", dev + "sdc"}));
    // The drive number is its index in the list: sda is third, so it is 2.
    EXPECT_EQ(drives[2].number, 2);
    EXPECT_EQ(drives[2].parameters.totalSectors, 976773168);
    EXPECT_EQ(drives[3].parameters.flags, DriveParameters::kRemovableFlag);

    const auto volumes = platform.Volumes();
    // Each partition of each disk gives one volume. nvme0n1p1 comes first, then sda's partitions
    // by their partition numbers (1, 2, 10).
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_EQ(volumes[0].root, dev + "nvme0n1p1");
    EXPECT_EQ(volumes[1].root, dev + "sda1");
    EXPECT_EQ(volumes[2].root, dev + "sda2");
    EXPECT_EQ(volumes[3].root, dev + "sda10");
    // Volume numbers count the list, not partitions: sda10 is the fourth volume, so its number is
    // 4, not 10.
    EXPECT_EQ(volumes[3].number, 4);
    // The nodes do not exist: no label, and the volume cannot be sized.
    EXPECT_EQ(volumes[1].label, "");
    // No node exists under the dev folder, so there is nothing to read a label from or to size.
    EXPECT_LE(platform.VolumeSizeBytes(2), 0);
    std::string whyNot;
    EXPECT_EQ(platform.GetPhysicalDriveParameters(2, &whyNot), std::nullopt);
    // The failure text is the device path, a colon, and the system's error text for the open.
    EXPECT_EQ(whyNot, dev + "sda: No such file or directory");
}

// A partition node that is an NTFS volume image: the volume is listed with the label and type
// that libblkid reads, and choosing it reads the volume through the volume layer.
TEST(LinuxDevices, VolumesCarryTheirLabelAndAreChosenThroughTheVolumeLayer) {
    if (!fixtures::ToolAvailable("mkntfs"))
        GTEST_SKIP() << "mkntfs (ntfs-3g) is needed";
    fixtures::TempDir dir;
    // The image helper returns nullopt on success, or a reason on failure.
    ASSERT_EQ(fixtures::MakeNtfsImage(dir / "volume.img", 16, 4, "Data Vol"), std::nullopt);
    const fs::path sys = dir / "block";
    AddDisk(sys, "sdx", 40000);
    AddPartition(sys, "sdx", "sdx1", 1);
    fs::create_directories(dir / "dev");
    // The dev node is a link to the image, so libblkid reads a real NTFS volume through the
    // partition's path.
    fs::create_symlink(dir / "volume.img", dir / "dev" / "sdx1");

    LinuxDevicePlatform platform(sys, dir / "dev");
    ASSERT_EQ(platform.Volumes().size(), 1u);
    EXPECT_EQ(platform.Volumes()[0].label, "Data Vol");
    EXPECT_EQ(platform.Volumes()[0].fileSystemType, "ntfs");
    const DataSourceMenu menu = BuildDataSourceMenu(platform);
    // The caption shows the label upper-cased in brackets, followed by a trailing space.
    EXPECT_EQ(menu.volumeItemTexts[0].Caption(),
              "逻辑分区 " + (dir / "dev" / "sdx1").string() + " [DATA VOL] ");

    DataSourceState state;
    SectorAccess access(state, platform);
    SourceControls controls;
    fixtures::RecordingObserver observer;
    SourceSelection selection{state, access, controls, observer};
    // Choosing a volume marks the state as a volume and fills the controls from the NTFS boot
    // sector.
    ASSERT_TRUE(ChooseVolume(selection, platform, menu.volumeItemTexts[0]));
    EXPECT_TRUE(state.isVolume);
    EXPECT_EQ(controls.label5, "NTFS");
    EXPECT_EQ(controls.edtend, std::to_string(16 * 2048 - 8 - 1)); // whole clusters, up to the last sector
    const auto volumeBytes = fixtures::ReadBytes(dir / "volume.img");
    std::vector<std::uint8_t> sectors(16 * 512);
    // The arguments are sector count, buffer and first sector. The buffer holds 16 sectors, and
    // volume sector 100 is byte 100 * 512 of the image.
    ASSERT_TRUE(access.ReadSectors(16, sectors.data(), 100));
    EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), volumeBytes.begin() + 100 * 512));
    EXPECT_EQ(access.VolumeLayer().OpenedFor(), "1");
}

// An image with an MBR and one NTFS partition attached with losetup -P: the disk must be
// among the physical drives, its partition among the volumes with its label, and both must
// read back the image's bytes.
TEST(LinuxDevices, AttachedImageAppearsAsDriveAndVolume) {
    if (!fixtures::ToolAvailable("mkntfs"))
        GTEST_SKIP() << "mkntfs (ntfs-3g) is needed";
    fixtures::TempDir dir;
    ASSERT_EQ(fixtures::MakeNtfsImage(dir / "volume.img", 16, 4, "LOOPVOL"), std::nullopt);
    // The NTFS image is placed inside an MBR disk image at sector 2048, as partition type 0x07.
    fixtures::MakeMbrDiskImage(dir / "disk.img", dir / "volume.img", 2048, 0x07, 2048);
    const auto diskBytes = fixtures::ReadBytes(dir / "disk.img");
    fixtures::LoopDevice loop(dir / "disk.img");
    // An empty device name means the loop device could not be attached, for example without
    // privileges. The test is skipped rather than failed.
    if (loop.device().empty())
        GTEST_SKIP() << "cannot attach a loop device here: " << loop.reason();

    // Built with no paths, the platform reads this machine's own sysfs and dev folders, so the
    // loop device shows up among every other disk.
    LinuxDevicePlatform platform;
    const DataSourceMenu menu = BuildDataSourceMenu(platform);
    DataSourceState state;
    SectorAccess access(state, platform);
    SourceControls controls;
    fixtures::RecordingObserver observer;
    SourceSelection selection{state, access, controls, observer};

    const auto drive =
        std::find_if(menu.driveItemTexts.begin(), menu.driveItemTexts.end(), [&](const DriveItem& item) {
            // A menu item's driveNumber indexes PhysicalDrives(). The item is matched by the
            // device path the fixture attached.
            return platform.PhysicalDrives()[static_cast<std::size_t>(item.driveNumber)].devicePath ==
                   loop.device();
        });
    ASSERT_NE(drive, menu.driveItemTexts.end()) << loop.device() << " is not among the physical drives";
    ASSERT_TRUE(ChoosePhysicalDrive(selection, platform, *drive));
    // The drive's size in sectors is the image's byte length divided by 512.
    EXPECT_EQ(state.sizeSectors, static_cast<SectorNumber>(diskBytes.size() / 512));
    std::vector<std::uint8_t> sectors(16 * 512);
    // Sectors 2040 to 2055 span the end of the gap before the partition and its first 8 sectors.
    // The comparison therefore covers both sides of sector 2048.
    ASSERT_TRUE(access.ReadSectors(16, sectors.data(), 2040));
    EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), diskBytes.begin() + 2040 * 512));

    // The p1 node exists only when the kernel scanned the loop device's partition table.
    if (!fs::exists(loop.device() + "p1")) {
        GTEST_SKIP() << "the kernel found no partition on " << loop.device()
                     << " (no partition scanning here); the volume half of this test did not run";
    }
    // A volume item's text is its node path followed by the label in brackets.
    const std::string itemText = loop.device() + "p1 [LOOPVOL]";
    const auto volume = std::find_if(menu.volumeItemTexts.begin(), menu.volumeItemTexts.end(),
                                     [&](const VolumeItem& item) { return item.text == itemText; });
    ASSERT_NE(volume, menu.volumeItemTexts.end()) << itemText << " is not among the volumes";
    ASSERT_TRUE(ChooseVolume(selection, platform, *volume)) << observer.messages.size();
    EXPECT_EQ(controls.label5, "NTFS");
    // Eight sectors per cluster, which is also the 8 taken off the volume size in the end sector.
    EXPECT_EQ(controls.edtsecs, "8");
    EXPECT_EQ(controls.edtend, std::to_string(16 * 2048 - 8 - 1)); // whole clusters, up to the last sector
    ASSERT_TRUE(access.ReadSectors(16, sectors.data(), 100));
    // Volume sector 100 lies 2048 sectors into the disk image, because that is where the partition
    // starts.
    EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), diskBytes.begin() + (2048 + 100) * 512));
}

} // namespace
} // namespace vorthal
