// The output is never the source: files named through links, block devices that hold one
// another (described by a made-up sysfs and mount table over device nodes made for the test),
// and a real loop device with a mounted file system.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "disk/output_guard.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;

// Creates missing parent folders and ends the text with a newline, as kernel attribute files do.
void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << '\n';
}

// Wraps one source in the list OutputRefusal takes. A default SystemTables leaves the tables at
// their defaults.
std::optional<std::string> Refusal(const fs::path& source, const fs::path& output,
                                   const SystemTables& tables = {}) {
    const std::vector<std::string> sources{source.string()};
    return OutputRefusal(sources, output, tables);
}

struct FileCase {
    const char* name;
    std::function<fs::path(const fs::path& folder, const fs::path& image)> output;
    // A refusal must contain this text directly followed by the source's path.
    const char* refusedWith; // nullptr: allowed
};

// Each case gets its own temporary folder, so links and files made by one case cannot affect
// another.
TEST(OutputGuard, FilesAreComparedByWhatTheyAreNotByTheirNames) {
    const FileCase cases[] = {
        {"the image itself", [](const fs::path&, const fs::path& image) { return image; }, "it is "},
        {"the image by a relative name",
         [](const fs::path&, const fs::path& image) { return fs::relative(image, fs::current_path()); },
         "it is "},
        {"a hard link to the image",
         [](const fs::path& folder, const fs::path& image) {
             fs::create_hard_link(image, folder / "hard");
             return folder / "hard";
         },
         "it is "},
        {"a symbolic link to the image",
         [](const fs::path& folder, const fs::path& image) {
             fs::create_symlink(image, folder / "soft");
             return folder / "soft";
         },
         "it is "},
        {"another file beside it",
         [](const fs::path& folder, const fs::path&) {
             WriteText(folder / "other", "x");
             return folder / "other";
         },
         nullptr},
        {"a new file beside it", [](const fs::path& folder, const fs::path&) { return folder / "new.mdf"; },
         nullptr},
        {"a file in folders not made yet",
         [](const fs::path& folder, const fs::path&) { return folder / "a" / "b" / "new.mdf"; }, nullptr},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path image = dir / "disk.img";
        WriteText(image, "sectors");
        // The output is made only after the image exists, so hard and symbolic links point at a
        // real file.
        const std::optional<std::string> refusal = Refusal(image, c.output(dir.path(), image));
        // Outputs that do not exist yet, even in folders not made yet, must be allowed, since a
        // rebuilt file is usually new.
        if (c.refusedWith == nullptr) {
            EXPECT_EQ(refusal, std::nullopt);
            continue;
        }
        ASSERT_TRUE(refusal.has_value());
        EXPECT_NE(refusal->find(c.refusedWith + image.string()), std::string::npos) << *refusal;
    }
}

TEST(OutputGuard, ASourceNamedThroughALinkIsStillTheFile) {
    TempDir dir;
    WriteText(dir / "disk.img", "sectors");
    fs::create_symlink(dir / "disk.img", dir / "link.img");
    // The source is given through a link and the output by the real name: both name the same file,
    // so it is refused.
    EXPECT_TRUE(Refusal(dir / "link.img", dir / "disk.img").has_value());
    EXPECT_EQ(Refusal(dir / "missing.img", dir / "disk.img"), std::nullopt)
        << "a source that is not there holds nothing";
}

// Block devices described by a made-up sysfs and mount table, with device nodes of an unused
// major number that nothing ever opens.
class MadeUpDevices : public ::testing::Test {
  protected:
    static constexpr unsigned kMajor = 240; // local use
    // Skips unless running as root, because mknod of a block node needs root. The fixture's nodes
    // are never opened.
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "making device nodes needs root";
        // The guard reads this made-up sysfs and mount table instead of the system's. The mount
        // table starts empty.
        tables.sysDevBlock = dir / "sys/dev/block";
        tables.mountInfo = dir / "mountinfo";
        WriteText(tables.mountInfo, "");
        Disk("sda", makedev(kMajor, 0));
        Partition("sda", "sda1", makedev(kMajor, 1));
        Partition("sda", "sda2", makedev(kMajor, 2));
        Disk("sdb", makedev(kMajor, 16));
        // A second node with sda's device number: a different name for the same device.
        Node("sda-again", makedev(kMajor, 0));
    }
    // Writes "major:minor" into the device's dev file and links sys/dev/block/major:minor to its
    // folder, the layout the guard looks devices up by.
    void Describe(const fs::path& folder, dev_t device) {
        WriteText(folder / "dev", std::to_string(major(device)) + ":" + std::to_string(minor(device)));
        fs::create_directories(tables.sysDevBlock);
        fs::create_symlink(folder, tables.sysDevBlock /
                                       (std::to_string(major(device)) + ":" + std::to_string(minor(device))));
    }
    void Node(const std::string& name, dev_t device) {
        fs::create_directories(dir / "dev");
        ASSERT_EQ(mknod((dir / "dev" / name).c_str(), S_IFBLK | 0600, device), 0) << name;
    }
    void Disk(const std::string& name, dev_t device) {
        Describe(dir / "sys/devices" / name, device);
        Node(name, device);
    }
    void Partition(const std::string& disk, const std::string& name, dev_t device, bool makeNode = true) {
        Describe(dir / "sys/devices" / disk / name, device);
        // The partition number is the name's last character, so this only works for names ending
        // in a single digit.
        WriteText(dir / "sys/devices" / disk / name / "partition", name.substr(name.size() - 1));
        // sda3 is given no node, because it stands for the folder's real file system, whose device
        // number a node here would duplicate.
        if (makeNode)
            Node(name, device);
    }
    fs::path NodePath(const std::string& name) const { return dir / "dev" / name; }
    // The device number of the file system the test folder lies on.
    dev_t FolderDevice() const {
        // The stat result is not checked. On failure the zeroed status gives device number 0.
        struct stat status {};
        stat(dir.path().c_str(), &status);
        return status.st_dev;
    }

    TempDir dir;
    SystemTables tables;
};

TEST_F(MadeUpDevices, ADiskAndItsPartitionsHoldEachOtherButNotTheirNeighbours) {
    struct Case {
        const char* source;
        const char* output;
        const char* refusedWith;
    };
    // sda-again is refused as the same device, sda1 as part of sda, and sda as holding sda1.
    // Sibling partitions and a different disk are allowed in either direction.
    const Case cases[] = {
        {"sda", "sda-again", "it is "}, {"sda", "sda1", "it is a part of "},
        {"sda1", "sda", "it holds "},   {"sda1", "sda2", nullptr},
        {"sda1", "sdb", nullptr},       {"sdb", "sda", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " read, " + c.output + " written");
        const std::optional<std::string> refusal = Refusal(NodePath(c.source), NodePath(c.output), tables);
        if (c.refusedWith == nullptr) {
            EXPECT_EQ(refusal, std::nullopt);
            continue;
        }
        ASSERT_TRUE(refusal.has_value());
        // The refusal names the source: "it is a part of" followed by sda's path when sda1 is
        // written while sda is read.
        EXPECT_NE(refusal->find(c.refusedWith + NodePath(c.source).string()), std::string::npos) << *refusal;
    }
}

TEST_F(MadeUpDevices, AFileLiesOnTheDiskThatHoldsItsFileSystem) {
    // The test folder's own file system is made out to be a third partition of sda.
    Partition("sda", "sda3", FolderDevice(), false);
    // The output's folder does not exist yet, so the guard has to place it on the file system of
    // its nearest existing folder.
    const fs::path output = dir / "rebuilt" / "shop.mdf";
    const std::optional<std::string> refusal = Refusal(NodePath("sda"), output, tables);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("it lies on " + NodePath("sda").string()), std::string::npos) << *refusal;
    // sda1 is not sda3, the partition the folder lies on, so reading it does not forbid the write.
    EXPECT_EQ(Refusal(NodePath("sda1"), output, tables), std::nullopt);
    EXPECT_EQ(Refusal(NodePath("sdb"), output, tables), std::nullopt);
}

TEST_F(MadeUpDevices, TheMountTableNamesTheDeviceOfAFileSystemWithAnAnonymousNumber) {
    const dev_t anonymous = FolderDevice();
    // One mountinfo line: mount ID, parent ID, the folder's device number, root and mount point,
    // then options and a shared tag. After the dash come the file system type and sda2 as the
    // source. The guard must get from a device number with no sysfs entry to sda2 through this
    // line.
    WriteText(tables.mountInfo, "36 25 " + std::to_string(major(anonymous)) + ":" +
                                    std::to_string(minor(anonymous)) + " / " + dir.path().string() +
                                    " rw,relatime shared:1 - btrfs " + NodePath("sda2").string() + " rw");
    EXPECT_TRUE(Refusal(NodePath("sda2"), dir / "out.mdf", tables).has_value());
    // sda holds sda2, so reading the whole disk also forbids writing on sda2's file system.
    EXPECT_TRUE(Refusal(NodePath("sda"), dir / "out.mdf", tables).has_value());
    EXPECT_EQ(Refusal(NodePath("sda1"), dir / "out.mdf", tables), std::nullopt);
}

TEST_F(MadeUpDevices, ALoopDeviceAndItsBackingFileHoldEachOther) {
    const fs::path image = dir / "disk.img";
    WriteText(image, "sectors");
    Disk("loop0", makedev(kMajor, 32));
    // The loop folder's backing_file ties loop0 to the image, as the kernel shows an attached loop
    // device.
    WriteText(dir / "sys/devices/loop0/loop/backing_file", image.string());
    EXPECT_TRUE(Refusal(image, NodePath("loop0"), tables).has_value());
    // The tie holds in both directions: reading the image forbids writing loop0, and reading loop0
    // forbids writing the image.
    EXPECT_TRUE(Refusal(NodePath("loop0"), image, tables).has_value());
    // Another file of the same file system is no part of the loop device.
    EXPECT_EQ(Refusal(NodePath("loop0"), dir / "out.mdf", tables), std::nullopt);
}

// A real ext2 volume on a loop device, mounted: nothing may be written into it while the loop
// device or the image behind it is read.
TEST(OutputGuardOnThisMachine, NothingIsWrittenOnAFileSystemOfTheSourceDevice) {
    if (!fixtures::ToolAvailable("mkfs.ext2"))
        GTEST_SKIP() << "mkfs.ext2 is not installed";
    TempDir dir;
    const fs::path image = dir / "volume.img";
    // /sbin and /usr/sbin are added to PATH because mkfs.ext2 is often installed there, outside a
    // normal user's PATH.
    const fixtures::CommandResult made = fixtures::RunCommand(
        "truncate -s 4M " + fixtures::Quoted(image.string()) +
        " && PATH=$PATH:/sbin:/usr/sbin mkfs.ext2 -q " + fixtures::Quoted(image.string()));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Partition scanning is off because the image is a bare ext2 volume with no partition table.
    fixtures::LoopDevice loop(image, {.scanPartitions = false});
    if (loop.device().empty())
        GTEST_SKIP() << "no loop device here: " << loop.reason();
    fs::create_directories(dir / "mnt");
    fixtures::Mount mount(loop.device(), dir / "mnt", "ext2", "rw");
    if (!mount.Mounted())
        GTEST_SKIP() << "cannot mount here: " << mount.reason();

    // The mount point itself, a new file in it, and a file in a folder not yet made are all
    // refused. The image is refused as a source too, by way of the loop device it backs.
    for (const fs::path& inside : {dir / "mnt", dir / "mnt" / "out.mdf", dir / "mnt" / "new" / "out.mdf"}) {
        EXPECT_TRUE(Refusal(loop.device(), inside).has_value()) << inside;
        EXPECT_TRUE(Refusal(image, inside).has_value()) << inside;
    }
    EXPECT_TRUE(Refusal(loop.device(), image).has_value());
    EXPECT_TRUE(Refusal(image, loop.device()).has_value());
    // A file beside the image lies on the test folder's file system, not on the loop device, so it
    // is allowed.
    EXPECT_EQ(Refusal(loop.device(), dir / "out.mdf"), std::nullopt);
}

} // namespace
} // namespace vorthal
