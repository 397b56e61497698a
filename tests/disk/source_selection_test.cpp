/*
 * Runs the source-choosing functions against a fake device platform with two drives and three
 * volumes, plus in-memory image files that each test registers. After each call the tests read
 * back what was written into the shared DataSourceState, the SourceControls captions, and the
 * observer's messages, questions and scan log. Each test gets a fresh fixture. Its menu is built
 * from the platform after every drive and volume has been added, so menu item indices follow the
 * order of the Add calls. Several refusals are checked to leave the earlier choice and its
 * captions in place.
 */
#include <gtest/gtest.h>

#include "disk/source_selection.h"
#include "tests/fixtures/boot_sectors.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fake_device_platform.h"
#include "tests/fixtures/recording_observer.h"

namespace vorthal {
namespace {

using fixtures::MemoryDeviceOpener;

// Builds a zero-filled image of sectors*512 bytes with the given boot sector at its start. The
// boot sector must be no longer than the image.
std::vector<std::uint8_t> ImageWithBootSector(const std::vector<std::uint8_t>& bootSector,
                                              std::size_t sectors) {
    std::vector<std::uint8_t> bytes(sectors * 512, 0);
    std::copy(bootSector.begin(), bootSector.end(), bytes.begin());
    return bytes;
}

// Fixture platform: sda has 2048000 sectors and no flags, and sdc is removable with 2000000. Of
// the volumes, sda1 is NTFS, sdc1 has size 0 (no medium), and sda2 has 4096 sectors whose sector 0
// fails to read.
class SourceSelectionTest : public ::testing::Test {
  protected:
    SourceSelectionTest() {
        platform.AddDrive({0, "/dev/sda", {0, 2048000}});
        platform.AddDrive({2, "/dev/sdc", {DriveParameters::kRemovableFlag, 2000000}});
        platform.AddVolume({1, "/dev/sda1", "DATA", "ntfs"}, 1000000LL * 512,
                           {ImageWithBootSector(fixtures::NtfsBootSector(8, 4, 1000000), 16), {}, 0});
        platform.AddVolume({2, "/dev/sdc1", "", ""}, 0);
        platform.AddVolume({3, "/dev/sda2", "BAD", "vfat"}, 4096LL * 512,
                           {std::vector<std::uint8_t>(4096), {0}, 0});
        menu = BuildDataSourceMenu(platform);
    }

    // Registers bytes under path with the fake opener. Sectors listed in failing are ones the
    // opener's device cannot read.
    void AddImage(const std::string& path, std::vector<std::uint8_t> bytes,
                  std::set<SectorNumber> failing = {}) {
        platform.opener.AddPath(path, MemoryDeviceOpener::Source{std::move(bytes), std::move(failing), 0});
    }

    // Members are built in declaration order, and access and selection keep references to the
    // members above them, so this order must stay.
    DataSourceState state;
    fixtures::FakeDevicePlatform platform;
    SectorAccess access{state, platform};
    SourceControls controls;
    fixtures::RecordingObserver observer;
    SourceSelection selection{state, access, controls, observer};
    DataSourceMenu menu;
};

// driveItemTexts[1] is sdc, the second drive added. Its caption size is 2000000 * 512 = 1024000000
// bytes / 1048576 = 976.56 MB, and the whole drive, 0 to 2000000, becomes the range with a step of
// 1.
TEST_F(SourceSelectionTest, PhysicalDriveIsReadWholeThroughThePathLayer) {
    ASSERT_TRUE(ChoosePhysicalDrive(selection, platform, menu.driveItemTexts[1]));
    EXPECT_TRUE(state.sourceChosen);
    EXPECT_FALSE(state.isVolume);
    EXPECT_FALSE(state.hasFileSystem);
    EXPECT_EQ(state.devicePath, "/dev/sdc");
    EXPECT_EQ(state.sizeSectors, 2000000);
    EXPECT_EQ(state.readBound, 2000000);
    EXPECT_EQ(controls.edtDataStr, "可移动存储 2 (976.56 MB) ");
    EXPECT_EQ(controls.edtbegin, "0");
    EXPECT_EQ(controls.edtend, "2000000");
    EXPECT_EQ(controls.edtsecs, "1");
    EXPECT_EQ(controls.label5, "");
    EXPECT_FALSE(controls.chkfreespaceChecked);
    EXPECT_FALSE(controls.chkfreespaceEnabled);
}

// With answering off, the drive is refused. The caption of sda shows 2048000 * 512 bytes / 2^30 =
// 0.98 GB.
TEST_F(SourceSelectionTest, DriveThatStoppedAnsweringIsNotChosen) {
    platform.answering = false;
    EXPECT_FALSE(ChoosePhysicalDrive(selection, platform, menu.driveItemTexts[0]));
    EXPECT_FALSE(state.sourceChosen);
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0].text, "磁盘无法访问：本地磁盘 0 (0.98 GB) ");

    // The system's reason, where it gave one, on a line of its own.
    platform.notAnsweringReason = "/dev/sda: Permission denied";
    EXPECT_FALSE(ChoosePhysicalDrive(selection, platform, menu.driveItemTexts[0]));
    ASSERT_EQ(observer.messages.size(), 2u);
    EXPECT_EQ(observer.messages[1].text, "磁盘无法访问：本地磁盘 0 (0.98 GB) \n/dev/sda: Permission denied");
}

// The range ends at 999999, one below the 1000000 given to the boot sector builder. The 8 and the
// 4 passed to it come back as the step in edtsecs and as mftCluster.
TEST_F(SourceSelectionTest, NtfsVolumeScansFromZeroToItsLastSector) {
    ASSERT_TRUE(ChooseVolume(selection, platform, menu.volumeItemTexts[0]));
    EXPECT_TRUE(state.isVolume);
    EXPECT_EQ(state.driveNumber, 1);
    EXPECT_EQ(state.sizeSectors, 999999);
    EXPECT_EQ(state.readBound, 999999);
    EXPECT_EQ(state.mftCluster, 4);
    EXPECT_EQ(controls.edtDataStr, "/dev/sda1 [DATA]");
    EXPECT_EQ(controls.edtbegin, "0");
    EXPECT_EQ(controls.edtend, "999999");
    EXPECT_EQ(controls.edtsecs, "8");
    EXPECT_EQ(controls.label5, "NTFS");
    EXPECT_TRUE(controls.chkfreespaceChecked);
    EXPECT_TRUE(controls.chkfreespaceEnabled);
    EXPECT_TRUE(observer.messages.empty());
}

// A drive is chosen first, so there is an earlier choice for the refusal to keep. The size-0
// volume is refused with a warning, and the drive's path and its end of 2048000 stay.
TEST_F(SourceSelectionTest, VolumeWithoutMediumIsRefusedAndNothingChanges) {
    ASSERT_TRUE(ChoosePhysicalDrive(selection, platform, menu.driveItemTexts[0]));
    const DataSourceState before = state;
    EXPECT_FALSE(ChooseVolume(selection, platform, menu.volumeItemTexts[1]));
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0].text, "分区无效！");
    EXPECT_EQ(observer.messages[0].title, "提示");
    EXPECT_EQ(observer.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(state.devicePath, before.devicePath);
    EXPECT_FALSE(state.isVolume);
    EXPECT_EQ(controls.edtend, "2048000");
}

// Sector 0 of sda2 fails, so the boot sector read is logged and reported. isVolume and driveNumber
// already point at volume 3, but the range keeps the drive's 2048000. The free-space box is
// enabled but unchecked.
TEST_F(SourceSelectionTest, UnreadableBootSectorKeepsThePreviousRange) {
    ASSERT_TRUE(ChoosePhysicalDrive(selection, platform, menu.driveItemTexts[0]));
    EXPECT_FALSE(ChooseVolume(selection, platform, menu.volumeItemTexts[2]));
    ASSERT_EQ(observer.Log(LogPane::Scan).size(), 1u);
    EXPECT_EQ(observer.Log(LogPane::Scan)[0], "512error 读取sec0");
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0].text, "取分区信息失败");
    EXPECT_TRUE(state.isVolume);
    EXPECT_EQ(state.driveNumber, 3);
    EXPECT_EQ(state.readBound, 2048000);
    EXPECT_EQ(controls.edtend, "2048000");
    EXPECT_EQ(controls.edtDataStr, "/dev/sda2 [BAD]");
    EXPECT_FALSE(controls.chkfreespaceChecked);
    EXPECT_TRUE(controls.chkfreespaceEnabled);
}

// The answer true takes the "partition image" branch of the one question asked. The scan starts at
// 2032, which equals the 32 reserved sectors plus twice the 1000 FAT sectors, and ends at the
// file's 6000 sectors.
TEST_F(SourceSelectionTest, Fat32PartitionImageScansItsClusterAreaUpToTheEndOfTheFile) {
    AddImage("/img/part.img", ImageWithBootSector(fixtures::Fat32BootSector(8, 32, 1000, 6000), 6000));
    observer.answers = {true};
    ASSERT_TRUE(ChooseImageFile(selection, platform, "/img/part.img"));
    EXPECT_EQ(
        observer.questions,
        std::vector<std::string>{"数据文件类型选择: 此镜像文件是逻辑分区镜像请选是，是整个磁盘镜像请选否"});
    EXPECT_TRUE(state.hasFileSystem);
    EXPECT_FALSE(state.isVolume);
    EXPECT_EQ(state.devicePath, "/img/part.img");
    EXPECT_EQ(state.fatReservedSectors, 32);
    EXPECT_EQ(state.fatSectors, 1000);
    EXPECT_EQ(controls.edtbegin, "2032");
    EXPECT_EQ(controls.edtend, "6000");
    EXPECT_EQ(state.readBound, 6000);
    EXPECT_EQ(controls.edtsecs, "8");
    EXPECT_EQ(controls.label5, "FAT32");
    EXPECT_TRUE(controls.chkfreespaceChecked);
    EXPECT_TRUE(controls.chkfreespaceEnabled);
}

// Bytes 3 to 6 of the pattern are cleared before the image is registered. With no file system
// recognised, the range is the whole file, 0 to 64, and the free-space box is still checked.
TEST_F(SourceSelectionTest, PartitionImageWithoutSignatureIsUnrecognised) {
    auto bytes = fixtures::PatternBytes(64 * 512, 3);
    std::fill(bytes.begin() + 3, bytes.begin() + 7, std::uint8_t{0});
    AddImage("/img/random.img", bytes);
    observer.answers = {true};
    ASSERT_TRUE(ChooseImageFile(selection, platform, "/img/random.img"));
    EXPECT_EQ(controls.label5, "不可识别");
    EXPECT_EQ(controls.edtbegin, "0");
    EXPECT_EQ(controls.edtend, "64");
    EXPECT_TRUE(controls.chkfreespaceChecked);
}

// Answering false treats the file as a whole disk. 5000 * 512 + 100 bytes gives 5000 sectors, and
// the trailing 100 bytes form no sector.
TEST_F(SourceSelectionTest, ImageAnsweredAsWholeDisk) {
    AddImage("/img/disk.img", std::vector<std::uint8_t>(5000 * 512 + 100));
    observer.answers = {false};
    ASSERT_TRUE(ChooseImageFile(selection, platform, "/img/disk.img"));
    EXPECT_FALSE(state.hasFileSystem);
    EXPECT_EQ(state.sizeSectors, 5000);
    EXPECT_EQ(state.readBound, 5000);
    EXPECT_EQ(controls.edtbegin, "0");
    EXPECT_EQ(controls.edtend, "5000");
    EXPECT_EQ(controls.edtsecs, "1");
    EXPECT_EQ(controls.label5, "");
    EXPECT_FALSE(controls.chkfreespaceChecked);
    EXPECT_FALSE(controls.chkfreespaceEnabled);
    EXPECT_EQ(controls.edtDataStr, "/img/disk.img");
}

// The image's sector 0 fails. The source counts as chosen with a file system, but the free-space
// box stays unchecked, and the message differs from the volume case.
TEST_F(SourceSelectionTest, PartitionImageWithUnreadableBootSector) {
    AddImage("/img/bad.img", std::vector<std::uint8_t>(64 * 512), {0});
    observer.answers = {true};
    EXPECT_FALSE(ChooseImageFile(selection, platform, "/img/bad.img"));
    EXPECT_EQ(observer.Log(LogPane::Scan), std::vector<std::string>{"512error 读取sec0"});
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0].text, "取分区信息失败2");
    EXPECT_TRUE(state.sourceChosen);
    EXPECT_TRUE(state.hasFileSystem);
    EXPECT_TRUE(controls.chkfreespaceEnabled);
    EXPECT_FALSE(controls.chkfreespaceChecked);
}

// One refused image case: a name for the test, the image size, and the message that the path is
// appended to.
struct BadImageCase {
    const char* name;
    std::size_t bytes; // of an image that exists; SIZE_MAX for one that does not
    const char* message;
};

class BadImages : public SourceSelectionTest, public ::testing::WithParamInterface<BadImageCase> {};

// Refusal happens before the partition-or-disk question. State and the caption go back to having
// no source.
TEST_P(BadImages, AreRefusedWithAMessageAndNothingChanges) {
    const BadImageCase& c = GetParam();
    if (c.bytes != SIZE_MAX)
        AddImage("/img/x.img", std::vector<std::uint8_t>(c.bytes));
    EXPECT_FALSE(ChooseImageFile(selection, platform, "/img/x.img"));
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0].text, std::string(c.message) + "/img/x.img");
    EXPECT_TRUE(observer.questions.empty());
    EXPECT_FALSE(state.sourceChosen);
    EXPECT_EQ(controls.edtDataStr, kNoSourceCaption);
}

// 300 bytes hold no whole sector (300 / 512 = 0), so the image counts as empty, like 0 bytes.
INSTANTIATE_TEST_SUITE_P(Cases, BadImages,
                         ::testing::Values(BadImageCase{"Missing", SIZE_MAX, "无法打开镜像文件："},
                                           BadImageCase{"Empty", 0, "镜像文件为空："},
                                           BadImageCase{"ShorterThanOneSector", 300, "镜像文件为空："}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// An empty path stands for a cancelled file dialog. It is refused without any message.
TEST_F(SourceSelectionTest, CancelledDialogChangesNothing) {
    EXPECT_FALSE(ChooseImageFile(selection, platform, ""));
    EXPECT_FALSE(state.sourceChosen);
    EXPECT_TRUE(observer.messages.empty());
}

} // namespace
} // namespace vorthal
