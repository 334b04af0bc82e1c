// Drives are mounted filesystems: read from the mount table, typed, labelled and ordered the
// way the drive check list shows them.
#pragma once

#include <string>
#include <vector>

namespace lanjing {

enum DriveType : int { kDriveFixed = 1, kDriveCdRom = 2, kDriveRemovable = 3, kDriveNetwork = 4 };

// The word shown for a drive without a label: "本地磁盘", "光盘驱动器", "可移动驱动器",
// "网络驱动器"; "" for any other type.
std::string driveTypeWord(int type);

struct Drive {
    std::string mountPoint;  // the drive text, for example "/" or "/media/anna/USB"
    int type = kDriveFixed;
    std::string label;       // filesystem label, "" when none
    std::string itemText() const;  // mount point, one space, then the label or the type word
};

// Where the mount table (proc/self/mountinfo), the removable flags (sys/...) and the labels
// (dev/disk/by-label) are read: below systemRoot, which is "/" for the real machine and a
// fixture folder in tests.
//
// A fixture folder that presents any folder as a drive holds:
//   proc/self/mountinfo       lines as the kernel writes them, for example
//                             "36 1 8:17 / /tmp/x/drive rw - ext4 /dev/sdb1 rw"
//                             (mount ID, parent ID, major:minor, root, mount point with space,
//                             tab, newline and backslash written as \040 \011 \012 \134, mount
//                             options, "-", filesystem type, source, super options);
//   sys/block/<disk>/removable "1" for a removable disk, with an empty folder
//                             sys/block/<disk>/<partition>/ for each of its partitions (a
//                             source /dev/<partition> is then on that disk); the kernel's
//                             sys/dev/block/<major:minor> links are read first when present;
//   dev/disk/by-label/<label> a symbolic link to the device, relative as udev makes it
//                             ("../../sdb1"), the label with udev's \x20 escapes.
// Only the mount table is needed; without sys/ every disk is fixed, without dev/disk/by-label
// every label is empty. The mount points themselves are real paths, not below systemRoot.
// tests/support/drive_fixture.h builds such a folder.
class DriveSource {
public:
    explicit DriveSource(std::string systemRoot = "/") : systemRoot_(std::move(systemRoot)) {}
    const std::string& systemRoot() const { return systemRoot_; }

private:
    std::string systemRoot_;
};

// The listed drives: fixed, CD-ROM, removable, network; within a type by mount point bytes.
// Pseudo and RAM filesystems are never listed, nor a bind mount of part of a filesystem, nor a
// second mount of a filesystem already listed.
std::vector<Drive> listDrives(const DriveSource& source);

// Fills items with the item texts and driveTexts with the mount points beside them; returns the count.
int listDriveItems(std::vector<std::string>& items, std::vector<std::string>& driveTexts, const DriveSource& source);

}  // namespace lanjing
