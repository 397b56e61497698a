#include "scan/scan_window.h"

#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "disk/deadline_sector_device.h"
#include "disk/free_space_map.h"
#include "tests/fixtures/memory_sector_device.h"

namespace vorthal {
namespace {

using fixtures::MemorySectorDevice;
using fixtures::NumberedSectors;
using fixtures::SectorNumberIn;

constexpr const char* kPath = "window.img";

struct Request {
    SectorNumber start;
    std::int64_t sectors;
    bool operator==(const Request&) const = default;
};

// Numbered sectors that record every request reaching them (from any thread), fail where told,
// and stop answering at one sector as a dead disk behind the deadline device would.
class RecordingOpener final : public DeviceOpener {
  public:
    RecordingOpener(SectorNumber sectors, std::set<SectorNumber> failing, SectorNumber silentAt = -1)
        : sectors_(sectors), failing_(std::move(failing)), silentAt_(silentAt) {}

    std::unique_ptr<SectorDevice> OpenPath(const std::string&) override {
        auto inner = std::make_unique<MemorySectorDevice>(NumberedSectors(sectors_));
        for (const SectorNumber sector : failing_)
            inner->FailSector(sector);
        return std::make_unique<Device>(std::move(inner), *this);
    }
    std::unique_ptr<SectorDevice> OpenVolume(int) override { return nullptr; }

    std::vector<Request> Requests() {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    class Device final : public SectorDevice {
      public:
        Device(std::unique_ptr<SectorDevice> inner, RecordingOpener& owner)
            : inner_(std::move(inner)), owner_(owner) {}
        std::int64_t ReadAt(std::int64_t byteOffset, MutableBytes destination) override {
            const Request request{byteOffset / 512, static_cast<std::int64_t>(destination.size() / 512)};
            {
                const std::lock_guard lock(owner_.mutex_);
                owner_.requests_.push_back(request);
            }
            if (owner_.silentAt_ >= request.start && owner_.silentAt_ < request.start + request.sectors)
                throw SourceNotAnswering("window.img stopped answering");
            return inner_->ReadAt(byteOffset, destination);
        }
        std::int64_t SizeBytes() const override { return inner_->SizeBytes(); }
        std::uint32_t ReportedSectorSize() const override { return 0; }

      private:
        std::unique_ptr<SectorDevice> inner_;
        RecordingOpener& owner_;
    };

    SectorNumber sectors_;
    std::set<SectorNumber> failing_;
    SectorNumber silentAt_;
    std::mutex mutex_;
    std::vector<Request> requests_;
};

// A ScanWindow over numbered sectors, step 8 from sector 0, that keeps what it was shown.
struct WindowFixture {
    explicit WindowFixture(
        SectorNumber sectors, std::set<SectorNumber> failing = {}, SectorNumber silentAt = -1,
        ScanWindow::WindowWanted wanted = [](SectorNumber, SectorNumber) { return true; })
        : opener(sectors, std::move(failing), silentAt), access(state, opener) {
        state.sourceChosen = true;
        state.devicePath = kPath;
        state.sizeSectors = sectors;
        state.readBound = sectors;
        window = std::make_unique<ScanWindow>(
            access, state, front, back, CandidateGrid{0, 8, 1}, sectors, std::move(wanted),
            [this](SectorNumber start, Bytes bytes) {
                shown.push_back({start, static_cast<std::int64_t>(bytes.size() / 512)});
            });
    }

    // Walks every sector through the window as the scan does and checks each is the one asked for.
    void WalkAll(SectorNumber end) {
        for (SectorNumber sector = 0; sector < end; ++sector) {
            const std::uint8_t* bytes = window->SectorThroughWindow(sector);
            if (bytes != nullptr) {
                ASSERT_EQ(SectorNumberIn(bytes), sector);
            }
        }
    }

    DataSourceState state;
    RecordingOpener opener;
    SectorAccess access;
    std::vector<std::uint8_t> front = std::vector<std::uint8_t>(kTransferBufferBytes);
    std::vector<std::uint8_t> back = std::vector<std::uint8_t>(kTransferBufferBytes);
    std::vector<Request> shown; // what the inspector saw, in the order it saw it
    std::unique_ptr<ScanWindow> window;
};

// Each readable window reaches the source as one request, in ascending order; the sectors are
// shown once each, in order, in stretches of at most a screening chunk.
TEST(ScanWindow, ReadsEachWindowInOneRequestAndShowsEverySectorOnce) {
    constexpr SectorNumber kSectors = 3 * kScanWindowSectors + 1000;
    WindowFixture fixture(kSectors);

    ASSERT_TRUE(fixture.window->FirstFill());
    fixture.WalkAll(kSectors);
    fixture.window.reset();

    EXPECT_EQ(fixture.opener.Requests(), (std::vector<Request>{{0, kScanWindowSectors},
                                                               {kScanWindowSectors, kScanWindowSectors},
                                                               {2 * kScanWindowSectors, kScanWindowSectors},
                                                               {3 * kScanWindowSectors, 1000}}));
    SectorNumber next = 0;
    for (const Request& stretch : fixture.shown) {
        EXPECT_EQ(stretch.start, next);
        EXPECT_LE(stretch.sectors, kRereadChunkSectors);
        next = stretch.start + stretch.sectors;
    }
    EXPECT_EQ(next, kSectors);
}

// One bad sector in the second window: the window is read again by chunks, only the failing
// chunk by pieces; every other sector is still shown and read from the window, and the bad
// sector's piece is read sector by sector when asked for.
TEST(ScanWindow, AFailedWindowIsReadAgainByChunksThenPiecesAndLosesOnlyItsBadPiece) {
    constexpr SectorNumber kBad = kScanWindowSectors + 3000;
    constexpr SectorNumber kSectors = 2 * kScanWindowSectors;
    WindowFixture fixture(kSectors, {kBad});

    ASSERT_TRUE(fixture.window->FirstFill());
    for (SectorNumber sector = 0; sector < kSectors; ++sector) {
        const std::uint8_t* bytes = fixture.window->SectorThroughWindow(sector);
        if (sector == kBad) {
            EXPECT_EQ(bytes, nullptr);
        } else {
            ASSERT_NE(bytes, nullptr) << sector;
            ASSERT_EQ(SectorNumberIn(bytes), sector);
        }
    }
    fixture.window.reset();

    const std::vector<Request> requests = fixture.opener.Requests();
    const SectorNumber badChunk = kScanWindowSectors + 2048;
    const SectorNumber badPiece = kScanWindowSectors + 2944;
    std::int64_t chunkRequests = 0;
    std::int64_t pieceRequests = 0;
    for (const Request& request : requests) {
        chunkRequests += request.sectors == kRereadChunkSectors ? 1 : 0;
        pieceRequests += request.sectors == kRereadPieceSectors ? 1 : 0;
        if (request.sectors == kRereadPieceSectors) {
            EXPECT_TRUE(request.start >= badChunk && request.start < badChunk + kRereadChunkSectors);
        }
    }
    EXPECT_EQ(chunkRequests, kScanWindowSectors / kRereadChunkSectors);
    EXPECT_EQ(pieceRequests, kRereadChunkSectors / kRereadPieceSectors);

    std::int64_t shownSectors = 0;
    for (const Request& stretch : fixture.shown) {
        EXPECT_TRUE(stretch.start + stretch.sectors <= badPiece ||
                    stretch.start >= badPiece + kRereadPieceSectors);
        shownSectors += stretch.sectors;
    }
    EXPECT_EQ(shownSectors, kSectors - kRereadPieceSectors);
}

// A window skipped by the read-ahead (no position of it is examined) that a run still walks
// into is read on the spot, and the read-ahead goes on behind it.
TEST(ScanWindow, AWindowTheReadAheadSkippedIsReadWhenARunWalksIntoIt) {
    constexpr SectorNumber kSectors = 4 * kScanWindowSectors;
    WindowFixture fixture(kSectors, {}, -1,
                          [](SectorNumber start, SectorNumber) { return start != kScanWindowSectors; });

    ASSERT_TRUE(fixture.window->FirstFill());
    fixture.WalkAll(kSectors);
    fixture.window.reset();

    std::vector<SectorNumber> starts;
    for (const Request& request : fixture.opener.Requests())
        starts.push_back(request.start);
    // Window 2 may have been read ahead while window 1 was not wanted; the walk into window 1
    // drops it and reads 1, 2 and 3 in turn.
    ASSERT_GE(starts.size(), 4u);
    EXPECT_EQ(starts.front(), 0);
    EXPECT_EQ(
        std::vector<SectorNumber>(starts.end() - 3, starts.end()),
        (std::vector<SectorNumber>{kScanWindowSectors, 2 * kScanWindowSectors, 3 * kScanWindowSectors}));
    EXPECT_LE(starts.size(), 5u);
}

// A source that stops answering during a read ahead ends the scan with that failure, on the
// scan's own thread, when the scan reaches the window.
TEST(ScanWindow, ASourceThatStopsAnsweringDuringAReadAheadThrowsToTheScan) {
    constexpr SectorNumber kSectors = 3 * kScanWindowSectors;
    WindowFixture fixture(kSectors, {}, 2 * kScanWindowSectors + 5);

    ASSERT_TRUE(fixture.window->FirstFill());
    EXPECT_NO_THROW(fixture.window->SectorThroughWindow(kScanWindowSectors + 7));
    EXPECT_THROW(fixture.window->SectorThroughWindow(2 * kScanWindowSectors), SourceNotAnswering);
}

} // namespace
} // namespace vorthal
