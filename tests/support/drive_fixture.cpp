// A system root folder for drive listing tests: mount table, removable flags and label links.
#include "support/drive_fixture.h"

#include <unistd.h>

#include <stdexcept>

namespace lanjing::testing {

// Each escape is a backslash followed by three octal digits, so "a b" becomes "a\040b"; the
// backslash itself is escaped too, so every escape reads back unambiguously.
std::string escapeMountPath(std::string_view path) {
    std::string out;
    for (char c : path) {
        switch (c) {
            case ' ': out += "\\040"; break;
            case '\t': out += "\\011"; break;
            case '\n': out += "\\012"; break;
            case '\\': out += "\\134"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

DriveFixture::DriveFixture(const TempTree& tree, std::string_view folder)
    : tree_(tree), folder_(folder), root_(tree.makeDir(folder)) {
    // The empty mount table exists from the start, so a reader finds a table with no lines.
    tree_.writeFile(folder_ + "/proc/self/mountinfo", "");
}

void DriveFixture::addMountLine(std::string_view line) {
    // The whole accumulated table is rewritten on every addition.
    mountTable_ += std::string(line) + "\n";
    tree_.writeFile(folder_ + "/proc/self/mountinfo", mountTable_);
}

void DriveFixture::addMount(std::string_view mountPoint, std::string_view fsType, std::string_view source,
                            std::string_view device, std::string_view fsRoot, std::string_view superOptions) {
    // Ids count up from 20 and the parent id is always 1; the fields are laid out in the kernel's
    // mountinfo order, with a shared tag, then the "-" separator before the type, source and
    // options.
    const int id = nextId_++;
    addMountLine(std::to_string(id) + " 1 " + std::string(device) + " " + escapeMountPath(fsRoot) + " " +
                 escapeMountPath(mountPoint) + " rw,relatime shared:" + std::to_string(id) + " - " +
                 std::string(fsType) + " " + escapeMountPath(source) + " " + std::string(superOptions));
}

void DriveFixture::setDisk(std::string_view disk, bool removable, std::initializer_list<std::string_view> partitions) {
    const std::string dir = folder_ + "/sys/block/" + std::string(disk);
    // Written as "1\n" or "0\n".
    tree_.writeFile(dir + "/removable", removable ? "1\n" : "0\n");
    // Each partition is an empty directory below its disk.
    for (std::string_view partition : partitions) tree_.makeDir(dir + "/" + std::string(partition));
}

void DriveFixture::addLabel(std::string_view escapedLabel, std::string_view deviceName) {
    tree_.writeFile(folder_ + "/dev/" + std::string(deviceName), "");
    tree_.makeDir(folder_ + "/dev/disk/by-label");
    const std::string link = root_ + "dev/disk/by-label/" + std::string(escapedLabel);
    // A relative target that, resolved from dev/disk/by-label, leads to dev/<deviceName> inside
    // the fixture root.
    const std::string target = "../../" + std::string(deviceName);
    if (::symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("cannot link " + link);
}

}  // namespace lanjing::testing
