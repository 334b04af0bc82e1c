// A system root folder for drive listing tests: a mount table, removable flags and label links
// below a temporary folder, so that any folder can be presented to the program as a drive.
#pragma once

#include <string>
#include <string_view>

#include "platform/drives.h"
#include "support/temp_tree.h"

namespace lanjing::testing {

class DriveFixture {
public:
    // The system root is made at tree.path(folder); it starts with an empty mount table.
    explicit DriveFixture(const TempTree& tree, std::string_view folder = "system-root");

    const std::string& root() const { return root_; }
    DriveSource source() const { return DriveSource(root_); }

    // Appends a mount table line; the mount point is escaped as the kernel does.
    void addMount(std::string_view mountPoint, std::string_view fsType, std::string_view source,
                  std::string_view device, std::string_view fsRoot = "/", std::string_view superOptions = "rw");
    // Marks a disk removable or not (sys/block/<disk>/removable) and lists its partitions.
    void setDisk(std::string_view disk, bool removable, std::initializer_list<std::string_view> partitions = {});
    // Adds dev/disk/by-label/<escapedLabel> leading to /dev/<deviceName>, as udev makes it.
    void addLabel(std::string_view escapedLabel, std::string_view deviceName);
    // Appends a raw line to the mount table.
    void addMountLine(std::string_view line);

private:
    const TempTree& tree_;
    std::string folder_;
    std::string root_;
    std::string mountTable_;
    int nextId_ = 20;
};

// The mount table's escaping of a path: space, tab, newline and backslash as octal.
std::string escapeMountPath(std::string_view path);

}  // namespace lanjing::testing
