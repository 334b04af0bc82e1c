// Drives are mounted filesystems: read from the mount table, typed, labelled and ordered the
// way the drive check list shows them.
#pragma once

#include <string>
#include <vector>

namespace lanjing {

enum DriveType : int { kDriveFixed = 1, kDriveCdRom = 2, kDriveRemovable = 3, kDriveNetwork = 4 };

struct Drive {
    std::string mountPoint;  // the drive text, for example "/" or "/media/anna/USB"
    int type = kDriveFixed;
    std::string label;       // filesystem label, "" when none
    std::string itemText() const;  // mount point, one space, then the label or the type word
};

// Where the mount table (proc/self/mountinfo), the removable flags (sys/...) and the labels
// (dev/disk/by-label) are read: below systemRoot, which is "/" for the real machine and a
// fixture folder in tests.
class DriveSource {
public:
    explicit DriveSource(std::string systemRoot = "/") : systemRoot_(std::move(systemRoot)) {}
    const std::string& systemRoot() const { return systemRoot_; }

private:
    std::string systemRoot_;
};

// The listed drives: fixed, CD-ROM, removable, network; within a type by mount point bytes.
std::vector<Drive> listDrives(const DriveSource& source);

// Fills items with the item texts and driveTexts with the mount points beside them; returns the count.
int listDriveItems(std::vector<std::string>& items, std::vector<std::string>& driveTexts, const DriveSource& source);

}  // namespace lanjing
