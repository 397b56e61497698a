/*
 * Applies the choice of a data source (a physical drive, a volume or an image file) to the shared
 * DataSourceState and to the controls shown. Each Choose function checks the source, fills in the
 * state, then either shows the whole source (from 0 to its size, step 1, free-space check off) or
 * reads the boot sector and shows the data area with a step of one cluster. The path, size and
 * volume flag must be set before ParseBootSector, because it reads through selection.access. A
 * failure shows a message through the observer and returns false.
 */
#include "disk/source_selection.h"

#include <vector>

#include "disk/boot_sector.h"

namespace vorthal {
namespace {

constexpr std::int64_t kSectorBytes = static_cast<std::int64_t>(kSectorSize);

void ShowWholeSource(SourceSelection& selection) {
    DataSourceState& state = selection.state;
    SourceControls& controls = selection.controls;
    state.hasFileSystem = false;
    controls.chkfreespaceChecked = false;
    controls.chkfreespaceEnabled = false;
    // The read bound covers the whole source.
    state.readBound = state.sizeSectors;
    controls.edtbegin = "0";
    controls.edtend = std::to_string(state.sizeSectors);
    controls.edtsecs = "1";
    controls.label5.clear();
}

// The range and step of a partition whose boot sector was read. scanEnd is the sector where
// the source ends for the scan and the clamp rule.
void ShowPartition(SourceSelection& selection, SectorNumber scanEnd) {
    DataSourceState& state = selection.state;
    SourceControls& controls = selection.controls;
    controls.chkfreespaceChecked = true;
    // The range starts at the data area, and the step is one cluster, so a scan visits cluster
    // starts only.
    controls.edtbegin = std::to_string(state.dataStartSector);
    controls.edtend = std::to_string(scanEnd);
    state.readBound = scanEnd;
    controls.edtsecs = std::to_string(state.sectorsPerCluster);
    controls.label5 = state.fileSystemName;
}

} // namespace

bool ParseBootSector(SourceSelection& selection) {
    std::vector<std::uint8_t> sector(kSectorSize);
    // Reads one sector of kSectorSize bytes through the access object, using the source state set
    // just before.
    if (!selection.access.ReadSectors(1, sector.data(), 0)) {
        selection.observer.AppendLog(LogPane::Scan, kBootSectorReadFailedLine);
        return false;
    }
    const BootSectorLayout layout = ParseBootSectorBytes(sector);
    DataSourceState& state = selection.state;
    state.fileSystemName = layout.fileSystemName;
    state.sectorsPerCluster = layout.sectorsPerCluster;
    // The same cluster size is stored twice: once for the step shown, once as the file system's
    // own cluster size.
    state.fileSystemClusterSectors = layout.sectorsPerCluster;
    state.dataStartSector = layout.dataStartSector;
    // The MFT cluster is set only for NTFS and the FAT fields only for FAT32; for any other file
    // system those fields keep the values they had.
    if (layout.fileSystemName == kNtfsName)
        state.mftCluster = layout.mftCluster;
    if (layout.fileSystemName == kFat32Name) {
        state.fatReservedSectors = layout.fatReservedSectors;
        state.fatSectors = layout.fatSectors;
    }
    return true;
}

bool ChoosePhysicalDrive(SourceSelection& selection, DevicePlatform& platform, const DriveItem& item) {
    std::string whyNot;
    const std::optional<DriveParameters> parameters = platform.GetPhysicalDriveParameters(item.driveNumber, &whyNot);
    if (!parameters) {
        // The platform's reason is added on its own line, and only when it gave one.
        const std::string reason = whyNot.empty() ? std::string() : "\n" + whyNot;
        selection.observer.ShowMessage(kDefaultMessageTitle, kDriveGoneMessage + item.caption + reason,
                                       MessageIcon::Warning);
        return false;
    }
    DataSourceState& state = selection.state;
    state.isVolume = false;
    state.sourceChosen = true;
    selection.controls.edtDataStr = item.caption;
    state.devicePath.clear();
    // The device path is the one of the drive with a matching number; if no drive matches, it
    // stays empty.
    for (const PhysicalDrive& drive : platform.PhysicalDrives()) {
        if (drive.number == item.driveNumber)
            state.devicePath = drive.devicePath;
    }
    // ShowWholeSource reads sizeSectors, so it must be set before that call.
    state.sizeSectors = parameters->totalSectors;
    ShowWholeSource(selection);
    return true;
}

bool ChooseVolume(SourceSelection& selection, DevicePlatform& platform, const VolumeItem& item) {
    const std::int64_t sizeBytes = platform.VolumeSizeBytes(item.volumeNumber);
    if (sizeBytes <= 0) {
        selection.observer.ShowMessage(kDefaultMessageTitle, kVolumeInvalidMessage, MessageIcon::Warning);
        return false;
    }
    DataSourceState& state = selection.state;
    state.driveNumber = item.volumeNumber;
    state.devicePath.clear();
    for (const LogicalVolume& volume : platform.Volumes()) {
        if (volume.number == item.volumeNumber)
            state.devicePath = volume.root;
    }
    // Example: a 1,048,576-byte volume is 2048 sectors, stored as 2047, the volume's last sector
    // number.
    state.sizeSectors = sizeBytes / kSectorBytes - 1;
    selection.controls.edtDataStr = item.text;
    state.sourceChosen = true;
    state.isVolume = true;
    state.hasFileSystem = true;
    selection.controls.chkfreespaceChecked = false;
    selection.controls.chkfreespaceEnabled = true;
    if (!ParseBootSector(selection)) {
        selection.observer.ShowMessage(kDefaultMessageTitle, kVolumeLayoutFailedMessage);
        return false;
    }
    // The volume layer's clamp reads up to and including this sector: the volume's last.
    ShowPartition(selection, state.dataStartSector + state.sizeSectors);
    return true;
}

bool ChooseImageFile(SourceSelection& selection, DeviceOpener& opener, const std::string& path) {
    // An empty path returns false without any message.
    if (path.empty())
        return false;
    const std::unique_ptr<SectorDevice> image = opener.OpenPath(path);
    // A size of -1 means the device could not tell its size, so the image is reported as
    // unreadable.
    if (image == nullptr || image->SizeBytes() < 0) {
        selection.observer.ShowMessage(kDefaultMessageTitle, kImageUnreadableMessage + path,
                                       MessageIcon::Warning);
        return false;
    }
    if (image->SizeBytes() < kSectorBytes) {
        selection.observer.ShowMessage(kDefaultMessageTitle, kImageEmptyMessage + path, MessageIcon::Warning);
        return false;
    }
    DataSourceState& state = selection.state;
    selection.controls.edtDataStr = path;
    // Integer division drops a partial last sector: a 1000-byte file gives 1 sector.
    state.sizeSectors = image->SizeBytes() / kSectorBytes;
    state.isVolume = false;
    state.devicePath = path;
    state.sourceChosen = true;
    state.hasFileSystem = false;
    selection.controls.chkfreespaceChecked = false;
    selection.controls.chkfreespaceEnabled = false;
    // A "no" answer treats the image as a whole source, and the choice still succeeds.
    if (!selection.observer.AskYesNo(kImageKindTitle, kImageKindQuestion)) {
        ShowWholeSource(selection);
        return true;
    }
    state.hasFileSystem = true;
    selection.controls.chkfreespaceEnabled = true;
    if (!ParseBootSector(selection)) {
        selection.observer.ShowMessage(kDefaultMessageTitle, kImageLayoutFailedMessage);
        return false;
    }
    // The image ends where the file ends: a scan range that ran on by the size of the FAT
    // area would read past the end of the file.
    ShowPartition(selection, state.sizeSectors);
    return true;
}

} // namespace vorthal
