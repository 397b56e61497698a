// The free-space map and source selection on real FAT32 and NTFS volumes made at test time,
// checked against what the file systems' own tools report.
#include <gtest/gtest.h>

#include <regex>

#include "disk/boot_sector.h"
#include "disk/file_sector_device.h"
#include "disk/free_space_map.h"
#include "disk/linux_devices.h"
#include "disk/partition_free_space.h"
#include "disk/source_selection.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/recording_observer.h"
#include "workflow/session.h"

namespace vorthal {
namespace {

using fixtures::Quoted;
using fixtures::RunCommand;

// The number in the tool's output after the given text, or -1.
std::int64_t NumberAfter(const std::string& output, const std::string& text) {
    // Makes FAT32 and NTFS images with the system's tools, copies files into them, and compares
    // the free-space map that RealVolume builds with what mtools and ntfs-3g report. RealVolume
    // does its selection and map building in its constructor, so tests only read its public
    // fields. The partition test wraps such a volume in an MBR disk at sector 2048. It then checks
    // that the disk-level map and the session's tail-search scope give, sector for sector, what
    // the volume alone gives. Tests skip when their tools are absent.
    const std::smatch match = [&] {
        std::smatch found;
        // text becomes part of the pattern, so callers escape regex characters in it, as the NTFS
        // test's \s*: shows; only the first match counts.
        std::regex_search(output, found, std::regex(text + R"(\s*(\d+))"));
        return found;
    }();
    return match.empty() ? -1 : std::stoll(match[1]);
}

// Clusters of a FAT file as mshowfat lists them: "<3-27><30>".
std::vector<std::int64_t> FatFileClusters(const std::filesystem::path& image, const std::string& name) {
    const auto result =
        RunCommand("MTOOLS_SKIP_CHECK=1 mshowfat -i " + Quoted(image.string()) + " " + Quoted("::" + name));
    std::vector<std::int64_t> clusters;
    // Matches <a-b> ranges and <a> singletons: "<3-27><30>" yields 3..27 and then 30, 26 clusters
    // in all.
    const std::regex range(R"(<(\d+)(?:-(\d+))?>)");
    for (auto it = std::sregex_iterator(result.output.begin(), result.output.end(), range);
         it != std::sregex_iterator(); ++it) {
        const std::int64_t first = std::stoll((*it)[1]);
        // A singleton has no second group, so it counts as a range of one.
        const std::int64_t last = (*it)[2].matched ? std::stoll((*it)[2]) : first;
        for (std::int64_t cluster = first; cluster <= last; ++cluster)
            clusters.push_back(cluster);
    }
    return clusters;
}

// A volume image chosen as a partition image, with its map built.
class RealVolume {
  public:
    // The observer is given one true answer before selection runs, and the map is built only when
    // the image was chosen. The cluster range is read afterwards and keeps its default when either
    // step fails.
    explicit RealVolume(const std::filesystem::path& image) : platform_(image.parent_path() / "no-sysfs") {
        observer.answers = {true};
        chosen = ChooseImageFile(selection, platform_, image.string());
        built = chosen && BuildFreeSpaceMap(map, {access, state, observer}, transferBuffer);
        std::vector<std::uint8_t> boot(512);
        if (chosen && access.ReadSectors(1, boot.data(), 0))
            clusters = VolumeClusterRange(boot);
    }
    // Counts clusters marked used in [firstCluster, firstCluster + clusterCount).
    std::int64_t ClustersInUse() const {
        return map.CountSetBits(clusters.firstCluster, clusters.clusterCount);
    }

    DataSourceState state;
    SourceControls controls;
    fixtures::RecordingObserver observer;
    FreeSpaceMap map;
    ClusterRange clusters;
    bool chosen = false;
    bool built = false;

  private:
    // Members are built in declaration order. access needs state and platform_, and selection
    // needs access, controls and observer, so these members must stay after the ones they refer
    // to.
    LinuxDevicePlatform platform_;
    SectorAccess access{state, platform_};
    SourceSelection selection{state, access, controls, observer};
    std::vector<std::uint8_t> transferBuffer = std::vector<std::uint8_t>(kTransferBufferBytes);
};

struct Fat32Case {
    int clusterKiB;
    int sizeMiB;
};

class RealFat32 : public ::testing::TestWithParam<Fat32Case> {};

TEST_P(RealFat32, MapAgreesWithTheFatClusterForCluster) {
    if (!fixtures::ToolAvailable("mkfs.vfat") || !fixtures::ToolAvailable("mcopy")) {
        GTEST_SKIP() << "mkfs.vfat and mtools are needed";
    }
    const Fat32Case& c = GetParam();
    fixtures::TempDir dir;
    const auto image = dir / "fat32.img";
    ASSERT_EQ(fixtures::MakeFat32Image(image, c.sizeMiB, c.clusterKiB, "VORTHAL"), std::nullopt);
    // gone.bin's clusters are recorded before it is deleted, so the map can be checked to leave
    // them free.
    const std::vector<std::pair<std::string, std::size_t>> files{
        {"keep1.bin", 300000}, {"gone.bin", 1000000}, {"keep2.bin", 77777}, {"keep3.bin", 5}};
    for (std::size_t i = 0; i < files.size(); ++i) {
        fixtures::WriteBytes(dir / files[i].first,
                             fixtures::PatternBytes(files[i].second, static_cast<std::uint32_t>(i)));
        ASSERT_EQ(fixtures::CopyIntoFat32(image, dir / files[i].first, files[i].first), std::nullopt);
    }
    const std::vector<std::int64_t> deletedClusters = FatFileClusters(image, "gone.bin");
    ASSERT_FALSE(deletedClusters.empty());
    ASSERT_EQ(fixtures::DeleteFromFat32(image, "gone.bin"), std::nullopt);

    RealVolume volume(image);
    ASSERT_TRUE(volume.built) << (volume.observer.messages.empty() ? "" : volume.observer.messages[0].text);
    EXPECT_EQ(volume.controls.label5, "FAT32");
    // Sectors are 512 bytes, so a cluster of c KiB holds 2c sectors.
    EXPECT_EQ(volume.state.sectorsPerCluster, c.clusterKiB * 2);
    EXPECT_EQ(volume.controls.edtbegin, std::to_string(volume.state.dataStartSector));

    const auto info = RunCommand("MTOOLS_SKIP_CHECK=1 minfo -i " + Quoted(image.string()) + " ::");
    const std::int64_t freeClusters = NumberAfter(info.output, "free clusters=");
    ASSERT_GT(freeClusters, 0) << info.output;
    // The free clusters minfo reports must equal the clusters the map leaves unset within the
    // volume's range.
    EXPECT_EQ(volume.clusters.clusterCount - volume.ClustersInUse(), freeClusters);
    for (const auto& [name, size] : files) {
        if (name == "gone.bin")
            continue;
        for (const std::int64_t cluster : FatFileClusters(image, name)) {
            EXPECT_TRUE(volume.map.IsBitSet(cluster)) << name << " cluster " << cluster;
        }
    }
    for (const std::int64_t cluster : deletedClusters)
        EXPECT_FALSE(volume.map.IsBitSet(cluster)) << cluster;
    // The sectors of a deleted file's cluster are free for the scan, those of a kept file not.
    const auto sectorOf = [&](std::int64_t cluster) {
        // FAT data clusters are numbered from 2, and + 1 picks the second sector inside the
        // cluster, so any sector must map to its cluster, not only a cluster's first. With 8
        // sectors per cluster, cluster 5 gives dataStartSector + 24 + 1.
        return volume.state.dataStartSector + (cluster - 2) * volume.state.sectorsPerCluster + 1;
    };
    EXPECT_FALSE(volume.map.IsClusterAllocated(sectorOf(deletedClusters[0]), "FAT32",
                                               volume.state.sectorsPerCluster, volume.state.dataStartSector));
    EXPECT_TRUE(volume.map.IsClusterAllocated(sectorOf(FatFileClusters(image, "keep1.bin").back()), "FAT32",
                                              volume.state.sectorsPerCluster, volume.state.dataStartSector));
}

// Each size gives 66048 or 66560 clusters (258 MiB / 4 KiB, 520 / 8, 2080 / 32), above the least
// cluster count FAT32 allows.
INSTANTIATE_TEST_SUITE_P(ClusterSizes, RealFat32,
                         ::testing::Values(Fat32Case{4, 258}, Fat32Case{8, 520}, Fat32Case{32, 2080}),
                         [](const auto& caseInfo) {
                             return std::to_string(caseInfo.param.clusterKiB) + "KiB";
                         });

TEST(RealNtfs, MapIsTheBitmapFileAndCountsWhatTheToolsCount) {
    for (const char* tool : {"mkntfs", "ntfscp", "ntfscat", "ntfscluster"}) {
        if (!fixtures::ToolAvailable(tool))
            GTEST_SKIP() << tool << " (ntfs-3g) is needed";
    }
    fixtures::TempDir dir;
    const auto image = dir / "ntfs.img";
    ASSERT_EQ(fixtures::MakeNtfsImage(image, 48, 4, "VORTHALNT"), std::nullopt);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        fixtures::WriteBytes(dir / name, fixtures::PatternBytes(static_cast<std::size_t>(400000 * (i + 1)),
                                                                static_cast<std::uint32_t>(i)));
        ASSERT_EQ(fixtures::CopyIntoNtfs(image, dir / name, name), std::nullopt);
    }

    RealVolume volume(image);
    ASSERT_TRUE(volume.built) << (volume.observer.messages.empty() ? "" : volume.observer.messages[0].text);
    EXPECT_EQ(volume.controls.label5, "NTFS");
    EXPECT_EQ(volume.state.sectorsPerCluster, 8);
    // 4 KiB clusters give 8 sectors each. The begin field is 0 here because NTFS counts clusters
    // from the volume's first sector, while FAT's field above is its data area's start.
    EXPECT_EQ(volume.controls.edtbegin, "0");

    // ntfscat writes out the $Bitmap file's content. The map may be longer, but its leading bytes
    // must equal that content byte for byte.
    const auto bitmap =
        RunCommand("PATH=\"$PATH:/usr/sbin\" ntfscat " + Quoted(image.string()) + " '$Bitmap'");
    ASSERT_EQ(bitmap.exitCode, 0);
    ASSERT_GE(volume.map.bytes().size(), bitmap.output.size());
    EXPECT_TRUE(std::equal(bitmap.output.begin(), bitmap.output.end(), volume.map.bytes().begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));

    const auto info = RunCommand("PATH=\"$PATH:/usr/sbin\" ntfscluster -f -i " + Quoted(image.string()));
    // The text is used as a regex, so \s*: accepts any spacing before the colon.
    const std::int64_t freeClusters = NumberAfter(info.output, "clusters of free space\\s*:");
    ASSERT_GT(freeClusters, 0) << info.output;
    EXPECT_EQ(volume.clusters.clusterCount - volume.ClustersInUse(), freeClusters);
}

// The same volume as partition 1 of a whole disk: its map, read through the disk, is the map
// the volume gives as a source of its own.
struct PartitionCase {
    const char* name;
    std::uint8_t type;
    int sizeMiB;
};

// Gives gtest the case's name to print instead of the struct's raw bytes.
void PrintTo(const PartitionCase& c, std::ostream* out) {
    *out << c.name;
}

class RealPartition : public ::testing::TestWithParam<PartitionCase> {};

TEST_P(RealPartition, MapReadThroughTheDiskIsTheVolumesOwn) {
    const PartitionCase& c = GetParam();
    // Type 0x0C selects FAT32 and its tools; the other case, 0x07, uses the NTFS tools.
    const bool fat = c.type == 0x0C;
    for (const char* tool : fat ? std::vector{"mkfs.vfat", "mcopy"} : std::vector{"mkntfs", "ntfscp"})
        if (!fixtures::ToolAvailable(tool))
            GTEST_SKIP() << tool << " is needed";
    fixtures::TempDir dir;
    const auto volumeImage = dir / "volume.img";
    ASSERT_EQ(fat ? fixtures::MakeFat32Image(volumeImage, c.sizeMiB, 4, "VORTHAL")
                  : fixtures::MakeNtfsImage(volumeImage, c.sizeMiB, 4, "VORTHALNT"),
              std::nullopt);
    fixtures::WriteBytes(dir / "data.bin", fixtures::PatternBytes(700000, 7));
    ASSERT_EQ(fat ? fixtures::CopyIntoFat32(volumeImage, dir / "data.bin", "data.bin")
                  : fixtures::CopyIntoNtfs(volumeImage, dir / "data.bin", "data.bin"),
              std::nullopt);
    const RealVolume volume(volumeImage);
    ASSERT_TRUE(volume.built);

    const auto diskImage = dir / "disk.img";
    // The partition sits at sector 2048, the offset the comparisons below add to volume sectors.
    fixtures::MakeMbrDiskImage(diskImage, volumeImage, 2048, c.type, 2048);
    const std::unique_ptr<FileSectorDevice> disk = FileSectorDevice::Open(diskImage.string());
    ASSERT_TRUE(disk);
    const SectorNumber diskSectors = disk->SizeBytes() / std::int64_t{kSectorSize};
    const Parsed<SourceLayout> layout = ReadDiskLayout(
        [&](SectorNumber first, std::int64_t count, std::uint8_t* destination) {
            const auto bytes = static_cast<std::size_t>(count) * kSectorSize;
            return disk->ReadAt(first * std::int64_t{kSectorSize}, MutableBytes(destination, bytes)) ==
                   static_cast<std::int64_t>(bytes);
        },
        diskSectors);
    ASSERT_TRUE(layout) << layout.error;
    ASSERT_EQ(layout.value->regions.size(), 1u);

    LinuxDevicePlatform platform(dir / "no-sysfs");
    fixtures::RecordingObserver observer;
    std::vector<std::uint8_t> transferBuffer(kTransferBufferBytes);
    FreeSpaceMap map;
    ASSERT_TRUE(BuildPartitionFreeSpaceMap(map, layout.value->regions[0], diskImage.string(), platform,
                                           observer, transferBuffer));
    // The map read through the partition must equal the volume's own map byte for byte. The
    // set-bit check keeps two empty maps from passing.
    EXPECT_EQ(map.bytes(), volume.map.bytes());
    EXPECT_GT(map.CountSetBits(0, static_cast<std::int64_t>(map.bytes().size()) * 8), 0);

    // A session over the whole disk asks that map at the partition's place for the tail search.
    Session session(std::make_unique<LinuxDevicePlatform>(dir / "no-sysfs"));
    // The source fields are set directly rather than through selection, so the session takes the
    // whole disk image as its source.
    session.dataSource.sourceChosen = true;
    session.dataSource.devicePath = diskImage.string();
    session.dataSource.sizeSectors = session.dataSource.readBound = diskSectors;
    session.ReadSourceLayout();
    const FreeSpaceScope scope = session.TailSearchScope(observer);
    ASSERT_TRUE(scope.inUse);
    std::int64_t disagreements = 0;
    // Every 7th sector is sampled; 7 shares no factor with 8 sectors per cluster, so the samples
    // land on every position within a cluster. Disk sector 2048 + s must agree with the volume's
    // own answer for s.
    for (SectorNumber sector = 0; sector < volume.state.sizeSectors; sector += 7)
        disagreements +=
            scope.inUse(2048 + sector) != volume.map.IsClusterAllocated(sector, volume.state.fileSystemName,
                                                                        volume.state.fileSystemClusterSectors,
                                                                        volume.state.dataStartSector);
    EXPECT_EQ(disagreements, 0);
    EXPECT_FALSE(scope.inUse(100)); // before the partition: no file system uses it
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RealPartition,
                         ::testing::Values(PartitionCase{"FAT32", 0x0C, 258},
                                           PartitionCase{"NTFS", 0x07, 48}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
} // namespace vorthal
