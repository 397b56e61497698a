/*
 * Picks the data source for a command-line path the way the window's menu does. A block device is
 * matched by device number against the platform's volumes, then its physical drives. Any path left
 * unmatched, including a block device in neither list, is opened as an image file. Each route
 * fills the context's selection, whose observer keeps the last message that Fail reports. For an
 * image, the partition answer is set on the observer before ChooseImageFile runs.
 */
#include "cli/source_choice.h"

#include <sys/stat.h>

#include "disk/boot_sector.h"
#include "disk/file_sector_device.h"

namespace vorthal::cli {
namespace {
// stat follows links, so a link to a device node counts as a block device.
bool IsBlockDevice(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISBLK(status.st_mode);
}

// Two names of the same block device (a node and a link to it, for example).
bool SameBlockDevice(const std::string& a, const std::string& b) {
    // Matching is by st_rdev, not by path. st_rdev names a device only for device files, hence
    // both S_ISBLK checks.
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && S_ISBLK(first.st_mode) &&
           S_ISBLK(second.st_mode) && first.st_rdev == second.st_rdev;
}

// Without --kind, an image whose sector 0 is an NTFS or FAT32 boot sector is a partition.
bool StartsWithBootSector(const std::string& path) {
    // An image that cannot be opened or gives a short first sector counts as a disk, not a
    // partition.
    const auto device = FileSectorDevice::Open(path);
    std::vector<std::uint8_t> sector(kSectorSize);
    if (device == nullptr || device->ReadAt(0, sector) != static_cast<std::int64_t>(kSectorSize))
        return false;
    return ParseBootSectorBytes(sector).fileSystemName != kUnrecognisedName;
}

// Without a message from the observer, the failure reads just "cannot use SOURCE".
void Fail(const SourceContext& context, const std::string& source) {
    const std::string& reason = context.observer.LastMessage();
    throw CommandFailure("cannot use " + source + (reason.empty() ? "" : ": " + reason));
}

bool ChooseBlockDevice(SourceContext& context, const std::string& source,
                       std::optional<bool> kindIsPartition) {
    // Unset --kind tries volumes and then drives, partition tries only volumes, and disk tries
    // only drives.
    if (kindIsPartition.value_or(true)) {
        for (const LogicalVolume& volume : context.platform.Volumes()) {
            if (!SameBlockDevice(volume.root, source))
                continue;
            context.kindText = "volume";
            VolumeItem item{volume.root + " " + VolumeLabelText(volume.label), volume.number};
            if (!ChooseVolume(context.selection, context.platform, item))
                Fail(context, source);
            return true;
        }
    }
    if (!kindIsPartition.value_or(false)) {
        for (const PhysicalDrive& drive : context.platform.PhysicalDrives()) {
            if (!SameBlockDevice(drive.devicePath, source))
                continue;
            context.kindText = "physical drive";
            if (!ChoosePhysicalDrive(context.selection, context.platform,
                                     {DriveCaption(drive.number, drive.parameters), drive.number})) {
                Fail(context, source);
            }
            return true;
        }
    }
    // False lets ChooseSource treat the block device as an image file.
    return false;
}

} // namespace

void AddKindOption(CLI::App& commandLine, std::optional<std::string>& kind) {
    AddValueOption(commandLine, "--kind", "partition|disk", kind,
                   "a partition, or a whole disk with a partition table (default for an\n"
                   "image: a partition when its sector 0 is a FAT32 or NTFS boot sector)");
}

// Matching is exact and case-sensitive, so "Disk" is refused.
std::optional<bool> KindIsPartition(const std::optional<std::string>& kind) {
    if (!kind)
        return std::nullopt;
    if (*kind == "partition")
        return true;
    if (*kind == "disk")
        return false;
    throw UsageError("--kind takes 'partition' or 'disk', not '" + *kind + "'");
}

void ChooseSource(SourceContext& context, const std::string& source, std::optional<bool> kindIsPartition) {
    if (IsBlockDevice(source) && ChooseBlockDevice(context, source, kindIsPartition))
        return;
    // An explicit --kind wins; otherwise sector 0 decides.
    const bool partition = kindIsPartition.value_or(StartsWithBootSector(source));
    context.kindText = partition ? "partition image" : "disk image";
    context.observer.SetPartitionAnswer(partition);
    if (!ChooseImageFile(context.selection, context.platform, source))
        Fail(context, source);
}

} // namespace vorthal::cli
