/*
 * Builds the data-source menu's captions from the platform's lists. The order is the image-file
 * entry, a separator, one caption per physical drive, another separator, then one per volume. Each
 * item keeps the drive or volume number it selects.
 */
#include "disk/data_source_menu.h"

#include <cctype>

#include "base/size_text.h"

namespace vorthal {

std::string DriveCaption(int driveNumber, const DriveParameters& parameters) {
    // The figure handed to MegabytesText is the sector count over 2048; 4194304 sectors give 2048.
    const std::string size = MegabytesText(static_cast<double>(parameters.totalSectors) / 2048.0) + ")";
    const bool removable = (parameters.flags & DriveParameters::kRemovableFlag) != 0;
    return std::string(removable ? "可移动存储 " : "本地磁盘 ") + std::to_string(driveNumber) + " (" + size +
           " ";
}

std::string VolumeLabelText(const std::string& label) {
    std::string upper = label;
    // Labels are upper-cased byte by byte; the unsigned char cast keeps toupper defined for bytes
    // above 127. For example, "data" becomes "[DATA]".
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "[" + upper + "]";
}

std::vector<std::string> DataSourceMenu::Captions() const {
    std::vector<std::string> captions{kOpenImageFileCaption, kMenuSeparator};
    for (const DriveItem& item : driveItemTexts)
        captions.push_back(item.caption);
    captions.push_back(kMenuSeparator);
    for (const VolumeItem& item : volumeItemTexts)
        captions.push_back(item.Caption());
    return captions;
}

// Drive and volume items are listed in the platform's order.
DataSourceMenu BuildDataSourceMenu(DevicePlatform& platform) {
    DataSourceMenu menu;
    for (const PhysicalDrive& drive : platform.PhysicalDrives()) {
        menu.driveItemTexts.push_back({DriveCaption(drive.number, drive.parameters), drive.number});
    }
    for (const LogicalVolume& volume : platform.Volumes()) {
        menu.volumeItemTexts.push_back({volume.root + " " + VolumeLabelText(volume.label), volume.number});
    }
    return menu;
}

} // namespace vorthal
