// What every platform's drive list shares: the type words, the item texts and the list of items
// with the drive texts beside them.
#include "platform/drives.h"

namespace lanjing {

std::string driveTypeWord(int type) {
    switch (type) {
        case kDriveFixed: return "本地磁盘";
        case kDriveCdRom: return "光盘驱动器";
        case kDriveRemovable: return "可移动驱动器";
        case kDriveNetwork: return "网络驱动器";
        default: return std::string();
    }
}

std::string Drive::itemText() const { return mountPoint + " " + (label.empty() ? driveTypeWord(type) : label); }

int listDriveItems(std::vector<std::string>& items, std::vector<std::string>& driveTexts, const DriveSource& source) {
    items.clear();
    driveTexts.clear();
    for (const Drive& drive : listDrives(source)) {
        items.push_back(drive.itemText());
        driveTexts.push_back(drive.mountPoint);
    }
    return static_cast<int>(items.size());
}

}  // namespace lanjing
