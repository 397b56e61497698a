// Partition tables written by the system's own tools (sfdisk, sgdisk, parted) on disk images
// made at test time read back as those tools list them; file systems made inside the
// partitions give each region its own cluster grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "disk/source_layout.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal {
namespace {

using fixtures::Quoted;
using fixtures::RunCommand;
using fixtures::TempDir;

// Lays partition tables onto zeroed 400 MiB images with parted, sgdisk and sfdisk, and reads them
// back through ImageDisk with ReadPartitionTable or ReadDiskLayout. The start and size pairs are
// compared with sfdisk's dump, sorted by start. One test damages a byte of the primary GPT header
// with dd and expects the backup to be used, with a note. Another copies FAT32 and NTFS images
// into two GPT partitions and checks each region's cluster grid.
constexpr SectorNumber kDiskSectors = 400 * 2048; // 400 MiB

struct ImageDisk {
    std::filesystem::path path;
    DiskSectorReader Reader() const {
        // Reopens the image on every read and reads count 512-byte sectors from byte first * 512;
        // it returns false when the stream fails, as on a read past the end. The lambda captures
        // this, so the ImageDisk must outlive the reader; the temporaries below last to the end of
        // their full expression.
        return [this](SectorNumber first, std::int64_t count, std::uint8_t* destination) {
            std::ifstream in(path, std::ios::binary);
            in.seekg(first * 512);
            in.read(reinterpret_cast<char*>(destination), count * 512);
            return static_cast<bool>(in);
        };
    }
};

std::filesystem::path NewDisk(const TempDir& dir) {
    const std::filesystem::path disk = dir / "disk.img";
    { std::ofstream create(disk, std::ios::binary); }
    // The file grows to 400 MiB of zeros, so each tool starts on a disk with no table.
    std::filesystem::resize_file(disk, kDiskSectors * 512);
    return disk;
}

// Start and size of every partition as `sfdisk --dump` lists them.
std::vector<std::pair<SectorNumber, SectorNumber>> SfdiskPartitions(const std::filesystem::path& disk) {
    const fixtures::CommandResult dump = RunCommand("sfdisk --dump " + Quoted(disk.string()));
    std::vector<std::pair<SectorNumber, SectorNumber>> partitions;
    const std::regex line(R"(start=\s*(\d+), size=\s*(\d+))");
    for (auto it = std::sregex_iterator(dump.output.begin(), dump.output.end(), line); it != std::sregex_iterator(); ++it)
        partitions.emplace_back(std::stoll((*it)[1]), std::stoll((*it)[2]));
    // Sorting by start matches OurPartitions, which keeps the table's own order, as long as that
    // order is ascending.
    std::sort(partitions.begin(), partitions.end());
    return partitions;
}

std::vector<std::pair<SectorNumber, SectorNumber>> OurPartitions(const PartitionTable& table) {
    std::vector<std::pair<SectorNumber, SectorNumber>> partitions;
    for (const Partition& p : table.partitions) partitions.emplace_back(p.firstSector, p.sectorCount);
    return partitions;
}

void RequireTools(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
        if (!fixtures::ToolAvailable(tool)) GTEST_SKIP() << tool << " is needed";
}

TEST(RealPartitionTables, MbrWithLogicalPartitionsAsSfdiskListsThem) {
    RequireTools({"sfdisk", "parted"});
    TempDir dir;
    const std::filesystem::path disk = NewDisk(dir);
    // Primary at 1..50 MiB, extended at 60..260 MiB, and logicals at 61..100 and 120..250 MiB
    // inside it.
    const auto made = RunCommand("parted -s " + Quoted(disk.string()) +
                                 " mklabel msdos mkpart primary fat32 1MiB 50MiB mkpart extended 60MiB 260MiB"
                                 " mkpart logical ext4 61MiB 100MiB mkpart logical ntfs 120MiB 250MiB");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const Parsed<PartitionTable> table = ReadPartitionTable(ImageDisk{disk}.Reader(), kDiskSectors);
    ASSERT_TRUE(table) << table.error;
    EXPECT_EQ(table.value->scheme, PartitionScheme::kMbr);
    std::vector<std::pair<SectorNumber, SectorNumber>> listed = SfdiskPartitions(disk);
    // sfdisk lists the extended partition itself too; it holds the logical ones, not data.
    std::erase_if(listed, [](const auto& p) { return p.first == 60 * 2048; });
    EXPECT_EQ(OurPartitions(*table.value), listed);
    ASSERT_EQ(table.value->partitions.size(), 3u);
    // Logicals take numbers 5 and 6, and the one made as ntfs carries type 0x07.
    EXPECT_EQ(table.value->partitions[1].number, 5);
    EXPECT_EQ(table.value->partitions[2].number, 6);
    EXPECT_EQ(table.value->partitions[2].type, "0x07");
}

TEST(RealPartitionTables, GptAsSgdiskAndPartedWriteIt) {
    RequireTools({"sgdisk", "parted", "sfdisk"});
    // -a none stops parted from aligning the partitions, and sgdisk's 3:0:0 gives partition 3 the
    // rest of the free space.
    const struct {
        const char* tool;
        std::string command;
    } cases[] = {
        {"sgdisk", "sgdisk -n 1:2048:+100M -t 1:0700 -n 2:0:+150M -t 2:0700 -n 3:0:0 -t 3:8300 "},
        {"parted", "parted -s -a none DISK mklabel gpt mkpart a 1MiB 101MiB mkpart b 120MiB 300MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        TempDir dir;
        const std::filesystem::path disk = NewDisk(dir);
        std::string command = c.command;
        // The sgdisk command has no DISK mark and ends in a space, so the path is appended;
        // parted's path replaces its DISK mark.
        const std::size_t at = command.find("DISK");
        if (at == std::string::npos) {
            command += Quoted(disk.string());
        } else {
            command.replace(at, 4, Quoted(disk.string()));
        }
        const auto made = RunCommand(command);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const Parsed<PartitionTable> table = ReadPartitionTable(ImageDisk{disk}.Reader(), kDiskSectors);
        ASSERT_TRUE(table) << table.error;
        EXPECT_EQ(table.value->scheme, PartitionScheme::kGpt);
        EXPECT_EQ(OurPartitions(*table.value), SfdiskPartitions(disk));
        // No notes means the primary header was read without a fallback.
        EXPECT_TRUE(table.value->notes.empty());
    }
}

TEST(RealPartitionTables, DamagedPrimaryGptIsReadFromItsBackup) {
    RequireTools({"sgdisk", "sfdisk"});
    TempDir dir;
    const std::filesystem::path disk = NewDisk(dir);
    ASSERT_EQ(RunCommand("sgdisk -n 1:2048:+50M -n 2:0:+50M " + Quoted(disk.string())).exitCode, 0);
    const auto listed = SfdiskPartitions(disk);
    // One byte of the primary header's usable range: its CRC no longer matches.
    ASSERT_EQ(RunCommand("printf '\\x01' | dd status=none of=" + Quoted(disk.string()) + " bs=1 seek=552 conv=notrunc")
                  .exitCode,
              0);
    // 552 = 512 + 40 lands in the header at sector 1. The backup still matches, so the partitions
    // equal the earlier listing, and one note names the CRC fault.
    const Parsed<PartitionTable> table = ReadPartitionTable(ImageDisk{disk}.Reader(), kDiskSectors);
    ASSERT_TRUE(table) << table.error;
    EXPECT_EQ(OurPartitions(*table.value), listed);
    ASSERT_EQ(table.value->notes.size(), 1u);
    EXPECT_NE(table.value->notes[0].find("header CRC does not match"), std::string::npos) << table.value->notes[0];
}

// Two partitions with file systems of different cluster sizes: each region gets its own grid.
TEST(RealPartitionTables, GptDiskWithTwoFileSystemsOfDifferentClusterSizes) {
    RequireTools({"sgdisk", "mkfs.vfat", "mkntfs"});
    TempDir dir;
    const std::filesystem::path disk = NewDisk(dir);
    // Partition 1 spans 260 MiB from 2048, and partition 2 follows at 2048 + 260 * 2048 = 534528.
    ASSERT_EQ(RunCommand("sgdisk -n 1:2048:+260M -t 1:0700 -n 2:0:+64M -t 2:0700 " + Quoted(disk.string())).exitCode, 0);
    // An empty optional means success, hence ASSERT_FALSE. FAT32 gets 4 KiB clusters (8 sectors)
    // and NTFS 8 KiB clusters (16 sectors).
    ASSERT_FALSE(fixtures::MakeFat32Image(dir / "fat.img", 260, 4, "FATPART"));
    ASSERT_FALSE(fixtures::MakeNtfsImage(dir / "ntfs.img", 64, 8, "NTFSPART"));
    const SectorNumber ntfsStart = 2048 + 260 * 2048;
    for (const auto& [image, start] : {std::pair{dir / "fat.img", SectorNumber{2048}}, std::pair{dir / "ntfs.img", ntfsStart}}) {
        // Each image goes to its partition's byte offset, and notrunc keeps the disk's size and
        // its trailing backup GPT.
        ASSERT_EQ(RunCommand("dd status=none conv=notrunc,sparse bs=1M if=" + Quoted(image.string()) + " of=" +
                             Quoted(disk.string()) + " seek=" + std::to_string(start * 512) + " oflag=seek_bytes")
                      .exitCode,
                  0);
    }
    const Parsed<SourceLayout> layout = ReadDiskLayout(ImageDisk{disk}.Reader(), kDiskSectors);
    ASSERT_TRUE(layout) << layout.error;
    ASSERT_EQ(layout.value->regions.size(), 2u);
    const SourceRegion& fat = layout.value->regions[0];
    const SourceRegion& ntfs = layout.value->regions[1];
    EXPECT_EQ(fat.fileSystem.fileSystemName, "FAT32");
    EXPECT_EQ(fat.grid.clusterSectors, 8);
    // FAT clusters count from the data area, so the FAT grid starts there inside the partition,
    // whereas the NTFS grid starts at its partition's first sector.
    EXPECT_EQ(fat.grid.origin, 2048 + fat.fileSystem.dataStartSector);
    EXPECT_GT(fat.fileSystem.dataStartSector, 0);
    EXPECT_EQ(ntfs.firstSector, ntfsStart);
    EXPECT_EQ(ntfs.fileSystem.fileSystemName, "NTFS");
    EXPECT_EQ(ntfs.grid, (ClusterGrid{16, ntfsStart}));
    EXPECT_EQ(layout.value->GridAt(ntfsStart + 100), ntfs.grid);
    // Partition 2 ends at 534528 + 64 * 2048 = 665600, far before sector 819190.
    EXPECT_FALSE(layout.value->GridAt(kDiskSectors - 10).Known()); // behind the last partition
}

} // namespace
} // namespace vorthal
