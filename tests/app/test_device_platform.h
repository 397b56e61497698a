// The machine as the window tests see it: a few drives and volumes in memory, image files held
// in memory under their paths, "endless" images of zero bytes that a scan cannot finish in a
// test's time, so that a run stays active until it is stopped, images whose reads wait at a
// gate that the test opens, and real files for what the tests share with the command line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "disk/device_platform.h"
#include "disk/file_sector_device.h"
#include "tests/fixtures/fake_device_platform.h"

namespace vorthal::testing {

class ZeroSectorDevice final : public SectorDevice {
  public:
    explicit ZeroSectorDevice(std::int64_t sizeBytes) : sizeBytes_(sizeBytes) {}
    std::int64_t ReadAt(std::int64_t byteOffset, MutableBytes destination) override {
        const std::int64_t available = std::max<std::int64_t>(0, sizeBytes_ - byteOffset);
        const std::int64_t count = std::min(available, static_cast<std::int64_t>(destination.size()));
        std::memset(destination.data(), 0, static_cast<std::size_t>(count));
        return count;
    }
    std::int64_t SizeBytes() const override { return sizeBytes_; }
    std::uint32_t ReportedSectorSize() const override { return 0; }

  private:
    std::int64_t sizeBytes_;
};

// Holds back every read of the devices behind it while it is closed.
class ReadGate {
  public:
    void Close() {
        const std::lock_guard lock(mutex_);
        open_ = false;
    }
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // True while a read waits at the gate.
    bool Holding() const { return holding_ > 0; }
    void Pass() {
        std::unique_lock lock(mutex_);
        ++holding_;
        opened_.wait(lock, [this] { return open_; });
        --holding_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
    std::atomic<int> holding_{0};
};

class GatedSectorDevice final : public SectorDevice {
  public:
    GatedSectorDevice(std::unique_ptr<SectorDevice> inner, ReadGate& gate)
        : inner_(std::move(inner)), gate_(gate) {}
    std::int64_t ReadAt(std::int64_t byteOffset, MutableBytes destination) override {
        gate_.Pass();
        return inner_->ReadAt(byteOffset, destination);
    }
    std::int64_t SizeBytes() const override { return inner_->SizeBytes(); }
    std::uint32_t ReportedSectorSize() const override { return inner_->ReportedSectorSize(); }

  private:
    std::unique_ptr<SectorDevice> inner_;
    ReadGate& gate_;
};

class TestDevicePlatform final : public DevicePlatform {
  public:
    void AddZeroImage(const std::string& path, std::int64_t sizeBytes) { zeroImages_[path] = sizeBytes; }
    // Reads of the in-memory image `path` pass `gate`.
    void AddGatedImage(const std::string& path, std::vector<std::uint8_t> bytes) {
        fake.opener.AddPath(path, {std::move(bytes), {}, 0});
        gatedPaths_.insert(path);
    }
    ReadGate gate;

    std::vector<PhysicalDrive> PhysicalDrives() override { return fake.PhysicalDrives(); }
    std::vector<LogicalVolume> Volumes() override { return fake.Volumes(); }
    std::optional<DriveParameters> GetPhysicalDriveParameters(int drive, std::string* whyNot) override {
        return fake.GetPhysicalDriveParameters(drive, whyNot);
    }
    std::int64_t VolumeSizeBytes(int volumeNumber) override { return fake.VolumeSizeBytes(volumeNumber); }
    std::unique_ptr<SectorDevice> OpenPath(const std::string& path) override {
        const auto zero = zeroImages_.find(path);
        if (zero != zeroImages_.end())
            return std::make_unique<ZeroSectorDevice>(zero->second);
        std::unique_ptr<SectorDevice> device = fake.OpenPath(path);
        if (device == nullptr)
            return FileSectorDevice::Open(path);
        if (gatedPaths_.count(path) > 0)
            return std::make_unique<GatedSectorDevice>(std::move(device), gate);
        return device;
    }
    std::unique_ptr<SectorDevice> OpenVolume(int volumeNumber) override {
        return fake.OpenVolume(volumeNumber);
    }

    // Drives, volumes and in-memory images (fake.opener.AddPath).
    fixtures::FakeDevicePlatform fake;

  private:
    std::map<std::string, std::int64_t> zeroImages_;
    std::set<std::string> gatedPaths_;
};

} // namespace vorthal::testing
