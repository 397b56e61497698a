// A source that stops answering ends the run instead of keeping it waiting: the read throws
// once its deadline has passed, every later read throws at once, and the bytes the abandoned
// read delivers when the device answers at last never reach memory the program still uses.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <span>

#include "assembly/page_file_writer.h"
#include "disk/deadline_sector_device.h"
#include "tests/fixtures/disk_images.h"
#include "workflow/session.h"

namespace vorthal {
namespace {

constexpr std::chrono::milliseconds kShortDeadline{200};

// Answers reads with 0xAB bytes, except that while `hanging` is set a read waits until the test
// releases it.
class HangingDevice final : public SectorDevice {
  public:
    struct Control {
        std::mutex mutex;
        std::condition_variable changed;
        bool hanging = false;
        int reads = 0;
        int readsAtOnce = 0;
        int answered = 0;
        const std::uint8_t* lastTarget = nullptr;

        void Release() {
            const std::lock_guard lock(mutex);
            hanging = false;
            changed.notify_all();
        }
    };

    explicit HangingDevice(std::shared_ptr<Control> control) : control_(std::move(control)) {}

    std::int64_t ReadAt(std::int64_t, MutableBytes destination) override {
        std::unique_lock lock(control_->mutex);
        ++control_->reads;
        control_->lastTarget = destination.data();
        control_->changed.wait(lock, [this] { return !control_->hanging; });
        std::fill(destination.begin(), destination.end(), std::uint8_t{0xAB});
        ++control_->answered;
        control_->changed.notify_all();
        return static_cast<std::int64_t>(destination.size());
    }
    // Never has anything at once: every read goes to the reader thread.
    std::int64_t ReadAvailableAt(std::int64_t, MutableBytes) override {
        const std::lock_guard lock(control_->mutex);
        ++control_->readsAtOnce;
        return 0;
    }
    std::int64_t SizeBytes() const override { return 1 << 30; }
    std::uint32_t ReportedSectorSize() const override { return 0; }

  private:
    std::shared_ptr<Control> control_;
};

struct DeadlineTest : ::testing::Test {
    std::shared_ptr<HangingDevice::Control> control = std::make_shared<HangingDevice::Control>();
    DeadlineSectorDevice device{std::make_unique<HangingDevice>(control), kShortDeadline, "/dev/sdz"};

    void TearDown() override { control->Release(); }
};

TEST_F(DeadlineTest, AReadWithoutAnswerEndsWithAClearMessageAndLaterReadsFailAtOnce) {
    std::vector<std::uint8_t> buffer(16 * 512, 0x11);
    ASSERT_EQ(device.ReadAt(0, buffer), static_cast<std::int64_t>(buffer.size()));
    EXPECT_EQ(buffer.front(), 0xAB);

    control->hanging = true;
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0x11});
    try {
        device.ReadAt(2048 * 512, buffer);
        FAIL() << "a read without answer returned";
    } catch (const SourceNotAnswering& error) {
        EXPECT_STREQ(error.what(),
                     "/dev/sdz stopped answering: no reply within 200 ms to a read at sector 2048");
    }
    EXPECT_THROW(device.ReadAt(0, buffer), SourceNotAnswering);
    // The later read did not reach the device, not even for what it could deliver at once.
    EXPECT_EQ(control->reads, 2);
    EXPECT_EQ(control->readsAtOnce, 2);

    // The device answers at last: its bytes go to the device's own buffer, not to the caller's.
    control->Release();
    {
        std::unique_lock lock(control->mutex);
        control->changed.wait(lock, [this] { return control->answered == 2; });
    }
    EXPECT_THROW(device.ReadAt(0, buffer), SourceNotAnswering);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0x11; }));
    EXPECT_NE(control->lastTarget, buffer.data());
}

// The scan's transfer buffers are read into directly; one whose read was abandoned is never
// used again, and the buffer hands out new memory.
TEST_F(DeadlineTest, AnAbandonedTransferBufferIsReplaced) {
    TransferBuffer transfer;
    const std::span<std::uint8_t> first = transfer.Bytes();
    ASSERT_EQ(device.ReadAt(0, first.first(4096)), 4096);
    EXPECT_EQ(control->lastTarget, first.data());

    control->hanging = true;
    EXPECT_THROW(device.ReadAt(0, first.first(4096)), SourceNotAnswering);
    EXPECT_TRUE(stable_read_targets::IsAbandoned(first.data()));
    const std::span<std::uint8_t> second = transfer.Bytes();
    EXPECT_NE(second.data(), first.data());
    EXPECT_FALSE(stable_read_targets::IsAbandoned(second.data()));
    EXPECT_TRUE(stable_read_targets::Contains(second.data(), second.size()));
}

// The builder reads pages straight into the output's buffer; a buffer a read was abandoned into
// may still change when the device answers, so the file it was to go to is never finished.
TEST_F(DeadlineTest, AnOutputBufferAReadWasAbandonedIntoFailsTheFile) {
    fixtures::TempDir dir;
    const std::filesystem::path target = dir / "out.mdf";
    PageFileWriter writer;
    ASSERT_TRUE(writer.Create(target.string(), {}));
    std::span<std::uint8_t> room = writer.ReservePages(PageFileWriter::kBufferPages);
    ASSERT_EQ(device.ReadAt(0, room), static_cast<std::int64_t>(room.size()));
    EXPECT_EQ(control->lastTarget, room.data());
    ASSERT_TRUE(writer.CommitPages(PageFileWriter::kBufferPages));

    room = writer.ReservePages(4);
    control->hanging = true;
    EXPECT_THROW(device.ReadAt(0, room), SourceNotAnswering);
    EXPECT_TRUE(writer.ReservePages(4).empty());
    EXPECT_FALSE(writer.AppendZeroPages(1));
    EXPECT_FALSE(writer.Finish());
    EXPECT_TRUE(writer.Failed());
    EXPECT_NE(writer.Error().find("no reply"), std::string::npos) << writer.Error();
    EXPECT_FALSE(std::filesystem::exists(target));

    // A new file gets memory no late answer can reach.
    ASSERT_TRUE(writer.Create(target.string(), {}));
    EXPECT_FALSE(writer.ReservePages(1).empty());
    EXPECT_FALSE(stable_read_targets::IsAbandoned(writer.ReservePages(1).data()));
}

} // namespace
} // namespace vorthal
