// One contract, every SectorDevice: an image file, the same file read with direct I/O (where its
// file system allows it), a block device (a loop device over the same bytes, where the machine
// allows it; read with direct I/O), the in-memory stand-in of the tests and a device read with a
// deadline.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "disk/deadline_sector_device.h"
#include "disk/file_sector_device.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/memory_sector_device.h"

namespace vorthal {
namespace {

using fixtures::NumberedSectors;
using fixtures::SectorNumberIn;

// 1 MiB and three sectors: a size every loop device takes, and no multiple of the alignment of
// direct requests, as the last sectors of a real disk may be.
constexpr SectorNumber kSectors = 2051;

struct FileDevice {
    static constexpr bool kNeedsLoop = false;
    fixtures::TempDir dir;
    std::unique_ptr<SectorDevice> Make(const std::vector<std::uint8_t>& bytes, std::string*) {
        fixtures::WriteBytes(dir / "image.img", bytes);
        return FileSectorDevice::Open((dir / "image.img").string());
    }
};

// The image file read with direct I/O; on a file system that refuses it (tmpfs), through the
// page cache as the device falls back to.
struct DirectFileDevice {
    fixtures::TempDir dir;
    std::unique_ptr<SectorDevice> Make(const std::vector<std::uint8_t>& bytes, std::string*) {
        fixtures::WriteBytes(dir / "image.img", bytes);
        return FileSectorDevice::Open((dir / "image.img").string(), nullptr, CacheUse::kDirect);
    }
};

struct BlockDevice {
    fixtures::TempDir dir;
    std::unique_ptr<fixtures::LoopDevice> loop;
    std::unique_ptr<SectorDevice> Make(const std::vector<std::uint8_t>& bytes, std::string* skipReason) {
        fixtures::WriteBytes(dir / "image.img", bytes);
        loop = std::make_unique<fixtures::LoopDevice>(dir / "image.img");
        if (loop->device().empty()) {
            *skipReason = loop->reason();
            return nullptr;
        }
        return FileSectorDevice::Open(loop->device());
    }
};

struct MemoryDevice {
    std::unique_ptr<SectorDevice> Make(const std::vector<std::uint8_t>& bytes, std::string*) {
        return std::make_unique<fixtures::MemorySectorDevice>(bytes);
    }
};

template <typename Maker> class SectorDeviceContract : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string skipReason;
        device = maker.Make(NumberedSectors(kSectors), &skipReason);
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        ASSERT_NE(device, nullptr);
    }
    Maker maker;
    std::unique_ptr<SectorDevice> device;
};

// The image file read with a deadline: what the page cache holds at once, the rest through the
// reader thread.
struct DeadlineDevice {
    FileDevice file;
    std::unique_ptr<SectorDevice> Make(const std::vector<std::uint8_t>& bytes, std::string* skipReason) {
        return std::make_unique<DeadlineSectorDevice>(file.Make(bytes, skipReason), std::chrono::seconds(30),
                                                      "image.img");
    }
};

// Delivers the first half of every request at once: through a deadline, each read is made of a
// part read at once and a part read by the reader thread through its own buffer.
class HalfAvailableDevice final : public SectorDevice {
  public:
    explicit HalfAvailableDevice(const std::vector<std::uint8_t>& bytes) : inner_(bytes) {}
    std::int64_t ReadAvailableAt(std::int64_t byteOffset, MutableBytes destination) override {
        return inner_.ReadAt(byteOffset, destination.first(destination.size() / 2));
    }
    std::int64_t ReadAt(std::int64_t byteOffset, MutableBytes destination) override {
        return inner_.ReadAt(byteOffset, destination);
    }
    std::int64_t SizeBytes() const override { return inner_.SizeBytes(); }
    std::uint32_t ReportedSectorSize() const override { return 0; }

  private:
    fixtures::MemorySectorDevice inner_;
};

struct DeadlinePartlyAvailableDevice {
    std::unique_ptr<SectorDevice> Make(const std::vector<std::uint8_t>& bytes, std::string*) {
        return std::make_unique<DeadlineSectorDevice>(std::make_unique<HalfAvailableDevice>(bytes),
                                                      std::chrono::seconds(30), "half");
    }
};

using Makers = ::testing::Types<FileDevice, DirectFileDevice, BlockDevice, MemoryDevice, DeadlineDevice,
                                DeadlinePartlyAvailableDevice>;
TYPED_TEST_SUITE(SectorDeviceContract, Makers);

TYPED_TEST(SectorDeviceContract, TellsItsSize) {
    EXPECT_EQ(this->device->SizeBytes(), kSectors * 512);
}

TYPED_TEST(SectorDeviceContract, ReadsTheBytesAtAnyOffset) {
    std::vector<std::uint8_t> buffer(3 * 512);
    ASSERT_EQ(this->device->ReadAt(1000 * 512, buffer), 3 * 512);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SectorNumberIn(buffer.data() + i * 512), 1000 + i);
}

TYPED_TEST(SectorDeviceContract, DeliversOnlyUpToTheEndAndLeavesTheRestUntouched) {
    std::vector<std::uint8_t> buffer(4 * 512, 0xEE);
    EXPECT_EQ(this->device->ReadAt((kSectors - 1) * 512, buffer), 512);
    EXPECT_EQ(SectorNumberIn(buffer.data()), kSectors - 1);
    EXPECT_EQ(buffer[512], 0xEE);
    EXPECT_EQ(buffer.back(), 0xEE);
    EXPECT_EQ(this->device->ReadAt(kSectors * 512, buffer), 0);
}

struct Stretch {
    SectorNumber firstSector;
    std::size_t sectors;
    std::size_t bufferShift; // bytes between an aligned address and the destination
    std::size_t expectedSectors;
};

// Requests aligned or not in offset, length and memory, large and small, and across the end.
TYPED_TEST(SectorDeviceContract, ReadsEveryStretchWhateverItsAlignment) {
    const Stretch stretches[] = {
        {0, 2048, 0, 2048},             // aligned: straight into the destination
        {8, 24, 512, 24},               // aligned offset and length, memory not
        {3, 5, 0, 5},                   // offset and length not aligned
        {1, 2049, 8, 2049},             // more than the device's own buffer, nothing aligned
        {2045, 6, 0, 6},                // the last sectors, behind the last aligned stretch
        {2040, 16, 0, kSectors - 2040}, // across the end
        {2050, 1, 4096, 1},
    };
    for (const Stretch& stretch : stretches) {
        SCOPED_TRACE(stretch.firstSector);
        std::vector<std::uint8_t> memory(stretch.sectors * 512 + 2 * 4096, 0xEE);
        const auto base = reinterpret_cast<std::uintptr_t>(memory.data());
        std::uint8_t* const destination = memory.data() + ((4096 - base % 4096) % 4096) + stretch.bufferShift;
        const std::int64_t got =
            this->device->ReadAt(stretch.firstSector * 512, MutableBytes(destination, stretch.sectors * 512));
        ASSERT_EQ(got, static_cast<std::int64_t>(stretch.expectedSectors * 512));
        for (std::size_t i = 0; i < stretch.expectedSectors; ++i)
            ASSERT_EQ(SectorNumberIn(destination + i * 512),
                      stretch.firstSector + static_cast<SectorNumber>(i));
        EXPECT_EQ(destination[stretch.expectedSectors * 512], 0xEE);
    }
}

TEST(FileSectorDevice, MissingPathOpensNothingAndSaysWhy) {
    std::string why;
    EXPECT_EQ(FileSectorDevice::Open("/nonexistent/vorthal/image.img", &why), nullptr);
    EXPECT_FALSE(why.empty());
}

TEST(FileSectorDevice, FilesReportNoGeometry) {
    FileDevice maker;
    auto device = maker.Make(NumberedSectors(4), nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ReportedSectorSize(), 0u);
}

// Block devices bypass the page cache; image files keep it.
TEST(FileSectorDevice, BlockDevicesReportTheirSectorSizeAndAreReadDirect) {
    BlockDevice maker;
    std::string skipReason;
    auto device = maker.Make(NumberedSectors(kSectors), &skipReason);
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ReportedSectorSize(), 512u);
    EXPECT_TRUE(static_cast<FileSectorDevice&>(*device).ReadsDirect());

    FileDevice file;
    const auto image = FileSectorDevice::Open((maker.dir / "image.img").string());
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->ReadsDirect());
}

// A file just written is in the page cache and is read at once, up to the end of the file; a
// device read with direct I/O goes to the device for every read, so it has nothing at once.
TEST(FileSectorDevice, ReadsAtOnceOnlyFromThePageCache) {
    FileDevice file;
    const auto cached = file.Make(NumberedSectors(kSectors), nullptr);
    std::vector<std::uint8_t> buffer(6 * 512, 0xEE);
    const std::int64_t got = cached->ReadAvailableAt(3 * 512, MutableBytes(buffer.data(), 5 * 512));
    if (got == 0)
        GTEST_SKIP() << "this kernel or file system cannot read without waiting";
    ASSERT_EQ(got, 5 * 512);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SectorNumberIn(buffer.data() + i * 512), 3 + i);
    EXPECT_EQ(buffer.back(), 0xEE);
    EXPECT_EQ(cached->ReadAvailableAt((kSectors - 1) * 512, buffer), 512);

    // Out of the page cache, so that only a read from the device could deliver anything.
    const std::string path = (file.dir / "image.img").string();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ::fdatasync(descriptor);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
    const auto direct = FileSectorDevice::Open(path, nullptr, CacheUse::kDirect);
    ASSERT_NE(direct, nullptr);
    if (direct->ReadsDirect()) {
        EXPECT_EQ(direct->ReadAvailableAt(0, buffer), 0);
    }
}

// Reading an image does not change its access time (the file's owner, as the test is, may ask
// for that).
TEST(FileSectorDevice, ReadingLeavesTheAccessTimeAsItWas) {
    fixtures::TempDir dir;
    const std::string path = (dir / "image.img").string();
    fixtures::WriteBytes(path, NumberedSectors(16));
    // An access time before the modification time is one every mount but noatime updates.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const timespec times[2] = {{before.st_mtim.tv_sec - 3600, 0}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const auto device = FileSectorDevice::Open(path);
    ASSERT_NE(device, nullptr);
    std::vector<std::uint8_t> buffer(8 * 512);
    ASSERT_EQ(device->ReadAt(0, buffer), 8 * 512);
    device->ReadAvailableAt(0, buffer);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_atim.tv_sec, times[0].tv_sec);
}

// A file system without direct I/O (tmpfs refuses it) leaves the device on the page cache.
TEST(FileSectorDevice, WhereDirectIoIsRefusedReadsThroughThePageCache) {
    const std::filesystem::path shm = "/dev/shm";
    if (!std::filesystem::is_directory(shm))
        GTEST_SKIP() << "no /dev/shm here";
    const std::filesystem::path file = shm / ("vorthal-direct-" + std::to_string(getpid()) + ".img");
    fixtures::WriteBytes(file, NumberedSectors(64));
    auto device = FileSectorDevice::Open(file.string(), nullptr, CacheUse::kDirect);
    ASSERT_NE(device, nullptr);
    const bool direct = device->ReadsDirect();
    std::vector<std::uint8_t> buffer(3 * 512);
    const std::int64_t got = device->ReadAt(7 * 512, buffer);
    std::filesystem::remove(file);
    if (direct)
        GTEST_SKIP() << "this kernel's tmpfs takes direct I/O";
    ASSERT_EQ(got, 3 * 512);
    EXPECT_EQ(SectorNumberIn(buffer.data() + 1024), 9);
}

} // namespace
} // namespace vorthal
