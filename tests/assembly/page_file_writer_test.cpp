// The writer hands each full buffer to be written out while the next one fills: pages replaced
// after their buffer was handed over still land in the file, and a write that fails behind the
// caller's back still fails the file.
#include <cstdint>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "assembly/page_file_writer.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal {
namespace {

namespace fs = std::filesystem;

constexpr auto kBufferPages = static_cast<std::int64_t>(PageFileWriter::kBufferPages);
constexpr std::int64_t kPages = 3 * kBufferPages + 7;

std::vector<std::uint8_t> PageOf(std::int64_t number, std::uint8_t mark) {
    std::vector<std::uint8_t> page(kPageSize, mark);
    page[0] = static_cast<std::uint8_t>(number);
    page[1] = static_cast<std::uint8_t>(number >> 8);
    return page;
}

// Appends kPages pages in the caller's pieces of 100 pages; false once the writer refused one.
bool AppendAll(PageFileWriter& writer, std::vector<std::uint8_t>& expected) {
    for (std::int64_t v = 0; v < kPages;) {
        const std::span<std::uint8_t> room =
            writer.ReservePages(static_cast<std::size_t>(std::min<std::int64_t>(100, kPages - v)));
        if (room.empty())
            return false;
        const std::size_t pages = room.size() / kPageSize;
        for (std::size_t i = 0; i < pages; ++i, ++v) {
            const std::vector<std::uint8_t> page = PageOf(v, 1);
            std::copy(page.begin(), page.end(), room.begin() + static_cast<std::ptrdiff_t>(i * kPageSize));
            expected.insert(expected.end(), page.begin(), page.end());
        }
        writer.CommitPages(pages);
    }
    return true;
}

TEST(PageFileWriter, PagesReplacedWhereverTheyAreLandInTheFile) {
    fixtures::TempDir dir;
    const fs::path target = dir / "out.mdf";
    PageFileWriter writer;
    ASSERT_TRUE(writer.Create(target.string(), {}));
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(AppendAll(writer, expected));
    // Written out long ago, in the buffer last handed over, and still buffered.
    for (const std::int64_t number : {std::int64_t{3}, 2 * kBufferPages + 1, kPages - 2}) {
        const std::vector<std::uint8_t> page = PageOf(number, 2);
        ASSERT_TRUE(
            writer.ReplacePage(number, std::span<const std::uint8_t, kPageSize>(page.data(), kPageSize)))
            << number;
        std::copy(page.begin(), page.end(),
                  expected.begin() + number * static_cast<std::ptrdiff_t>(kPageSize));
    }
    ASSERT_TRUE(writer.Finish()) << writer.Error();
    EXPECT_EQ(writer.LengthPages(), kPages);
    EXPECT_EQ(fixtures::ReadBytes(target), expected);
}

TEST(PageFileWriter, AWriteThatFailsBehindTheCallerFailsTheFile) {
    fixtures::TempDir dir;
    fs::create_directories(dir / "small");
    // Room for less than two buffers: the failure comes from a buffer handed over.
    fixtures::Mount mount("tmpfs", dir / "small", "tmpfs", "size=6m");
    if (!mount.Mounted())
        GTEST_SKIP() << "no small file system here: " << mount.reason();
    const fs::path target = dir / "small" / "out.mdf";
    PageFileWriter writer;
    ASSERT_TRUE(writer.Create(target.string(), {}));
    std::vector<std::uint8_t> expected;
    const bool appended = AppendAll(writer, expected);
    EXPECT_FALSE(appended && writer.Finish());
    EXPECT_TRUE(writer.Failed());
    EXPECT_NE(writer.Error().find("No space left on device"), std::string::npos) << writer.Error();
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(dir / "small")) << "no partial file is left";
}

} // namespace
} // namespace vorthal
