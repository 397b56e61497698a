/*
 * Builds the Linux lists of drives and volumes from sysfs and opens devices for reading. The
 * constructor walks /sys/block in natural name order. It keeps names that look like whole disks
 * with a nonzero size; a loop device also needs a backing file. Drives are numbered from 0, and
 * each disk's partitions become volumes numbered from 1, with libblkid asked for each one's label
 * and type. Later calls only index these lists, and each device they open is a FileSectorDevice
 * wrapped in a DeadlineSectorDevice with the current read deadline.
 */
#include "disk/linux_devices.h"

#include <algorithm>
#include <blkid/blkid.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>

#include "disk/boot_sector.h"

namespace vorthal {
namespace fs = std::filesystem;
namespace {

// A file that cannot be opened yields an empty string, because getline on a failed stream leaves
// text empty.
std::string ReadSysfsText(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return text;
}

// sysfs gives sizes in 512-byte units whatever the device's sector size.
SectorNumber SysfsSectors(const fs::path& deviceFolder) {
    // A missing or non-numeric size file makes stoll throw; the device then counts as having no
    // sectors, which IsUsableDisk rejects.
    try {
        return std::stoll(ReadSysfsText(deviceFolder / "size"));
    } catch (const std::exception&) {
        return 0;
    }
}

// sda < sdb < sdaa, loop2 < loop10: digits compare as numbers.
bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA])))
                ++endA;
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB])))
                ++endB;
            const std::string numberA = a.substr(i, endA - i);
            const std::string numberB = b.substr(j, endB - j);
            // A longer run of digits is the larger number, and runs of equal length compare digit
            // by digit: loop2 sorts before loop10 because "2" has one digit and "10" has two.
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (numberA != numberB)
                return numberA < numberB;
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one name is used up, the one with fewer characters left sorts first; equal tails give
    // false, as a strict ordering needs.
    return a.size() - i < b.size() - j;
}

std::vector<std::string> SortedEntries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be listed sets error instead of throwing, and the result is then empty.
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

bool IsUsableDisk(const fs::path& diskFolder, const std::string& name) {
    if (!IsWholeDiskName(name))
        return false;
    // A loop device whose backing_file is empty or missing is skipped.
    if (name.starts_with("loop") && ReadSysfsText(diskFolder / "loop" / "backing_file").empty())
        return false;
    return SysfsSectors(diskFolder) > 0;
}

// Partitions of a disk in the order of their numbers.
std::vector<std::string> PartitionNames(const fs::path& diskFolder) {
    std::vector<std::pair<int, std::string>> numbered;
    for (const std::string& name : SortedEntries(diskFolder)) {
        // Only subfolders that hold a partition file count; other entries of the disk folder read
        // empty here and are skipped.
        const std::string number = ReadSysfsText(diskFolder / name / "partition");
        if (number.empty())
            continue;
        // An entry whose partition file does not parse as a number is dropped without a message.
        try {
            numbered.emplace_back(std::stoi(number), name);
        } catch (const std::exception&) {
        }
    }
    // Pairs sort by number first, and the name only breaks ties.
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> names;
    for (auto& [number, name] : numbered)
        names.push_back(std::move(name));
    return names;
}

} // namespace

bool IsWholeDiskName(const std::string& name) {
    // The whole name must match, so partition names such as sda1, nvme0n1p1 or mmcblk0p1 fail.
    static const std::regex kWholeDisk(R"((sd|hd|vd|xvd)[a-z]+|nvme\d+n\d+|mmcblk\d+|loop\d+)");
    return std::regex_match(name, kWholeDisk);
}

BlkidFacts ProbeLabelAndType(const std::string& deviceNode) {
    BlkidFacts facts;
    blkid_probe probe = blkid_new_probe_from_filename(deviceNode.c_str());
    if (probe == nullptr)
        return facts;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
    // Safe probing returns 0 only for a single unambiguous result; otherwise both fields stay
    // empty.
    if (blkid_do_safeprobe(probe) == 0) {
        const char* value = nullptr;
        // Each found string is copied into facts before blkid_free_probe releases the probe that
        // owns it.
        if (blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value != nullptr)
            facts.label = value;
        if (blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0 && value != nullptr)
            facts.type = value;
    }
    blkid_free_probe(probe);
    return facts;
}

LinuxDevicePlatform::LinuxDevicePlatform(fs::path sysfsBlock, fs::path deviceFolder) {
    for (const std::string& name : SortedEntries(sysfsBlock)) {
        const fs::path diskFolder = sysfsBlock / name;
        if (!IsUsableDisk(diskFolder, name))
            continue;
        PhysicalDrive drive;
        // Drive numbers are positions in drives_, starting at 0, which GetPhysicalDriveParameters
        // indexes directly.
        drive.number = static_cast<int>(drives_.size());
        drive.devicePath = (deviceFolder / name).string();
        // This count is in sysfs 512-byte units; GetPhysicalDriveParameters replaces it with the
        // size the opened device reports.
        drive.parameters.totalSectors = SysfsSectors(diskFolder);
        if (ReadSysfsText(diskFolder / "removable") == "1")
            drive.parameters.flags = DriveParameters::kRemovableFlag;
        drives_.push_back(drive);
        for (const std::string& partition : PartitionNames(diskFolder)) {
            LogicalVolume volume;
            // Volume numbers start at 1 and continue across disks, so the first partition of the
            // second disk follows the last one of the first disk; OpenVolume subtracts 1 to index.
            volume.number = static_cast<int>(volumes_.size()) + 1;
            volume.root = (deviceFolder / partition).string();
            const BlkidFacts facts = ProbeLabelAndType(volume.root);
            volume.label = facts.label;
            volume.fileSystemType = facts.type;
            volumes_.push_back(volume);
        }
    }
}

std::string DeviceOpenFailure(int errorNumber) {
    std::string reason = std::strerror(errorNumber);
    if (errorNumber == EACCES || errorNumber == EPERM)
        reason += ": run as root or as a member of the disk group";
    return reason;
}

std::optional<DriveParameters> LinuxDevicePlatform::GetPhysicalDriveParameters(int drive, std::string* whyNot) {
    const auto fail = [whyNot](std::string reason) -> std::optional<DriveParameters> {
        if (whyNot != nullptr)
            *whyNot = std::move(reason);
        return std::nullopt;
    };
    if (drive < 0 || static_cast<std::size_t>(drive) >= drives_.size())
        return fail("no drive " + std::to_string(drive));
    const std::string& path = drives_[static_cast<std::size_t>(drive)].devicePath;
    // errno is cleared before Open, whose failed open leaves its reason there for
    // DeviceOpenFailure.
    errno = 0;
    const auto device = FileSectorDevice::Open(path);
    if (device == nullptr)
        return fail(path + ": " + DeviceOpenFailure(errno));
    // A node that opens but has a size of 0, or an unknown size of -1, fails here.
    if (device->SizeBytes() <= 0)
        return fail(path + ": the drive reports no size (no medium?)");
    DriveParameters parameters = drives_[static_cast<std::size_t>(drive)].parameters;
    // Example: 1,000,204,886,016 bytes give 1,953,525,168 sectors; any partial last sector is
    // dropped.
    parameters.totalSectors = device->SizeBytes() / static_cast<std::int64_t>(kSectorSize);
    return parameters;
}

std::int64_t LinuxDevicePlatform::VolumeSizeBytes(int volumeNumber) {
    // The volume is opened only for this query and is closed when device goes out of scope.
    const auto device = OpenVolume(volumeNumber);
    if (device == nullptr || device->SizeBytes() <= 0)
        return -1;
    std::vector<std::uint8_t> bootSector(kSectorSize);
    if (device->ReadAt(0, bootSector) != static_cast<std::int64_t>(kSectorSize))
        return -1;
    // The boot sector and the device size go to FileSystemReportedBytes, and its answer is
    // returned as it is.
    return FileSystemReportedBytes(bootSector, device->SizeBytes());
}

std::unique_ptr<SectorDevice> LinuxDevicePlatform::WithDeadline(std::unique_ptr<SectorDevice> device,
                                                                const std::string& name) const {
    // A failed open passes through as null, so callers test only one pointer.
    if (device == nullptr)
        return nullptr;
    return std::make_unique<DeadlineSectorDevice>(std::move(device), readDeadline_, name);
}

std::unique_ptr<SectorDevice> LinuxDevicePlatform::OpenPath(const std::string& path) {
    return WithDeadline(FileSectorDevice::Open(path), path);
}

std::unique_ptr<SectorDevice> LinuxDevicePlatform::OpenVolume(int volumeNumber) {
    // Numbers outside 1 to volumes_.size() give null without touching any device.
    if (volumeNumber < 1 || static_cast<std::size_t>(volumeNumber) > volumes_.size())
        return nullptr;
    const std::string& root = volumes_[static_cast<std::size_t>(volumeNumber) - 1].root;
    return WithDeadline(FileSectorDevice::Open(root), root);
}

} // namespace vorthal
