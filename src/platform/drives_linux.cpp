// Drives on Linux: the mounted filesystems of /proc/self/mountinfo, typed by filesystem and by
// the disk's removable flag in /sys, labelled from /dev/disk/by-label.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/drives.h"
#include "platform/paths.h"

namespace lanjing {

namespace {

// One line of the mount table, its texts decoded.
struct MountEntry {
    std::string device;  // major:minor
    std::string root;    // the folder of the filesystem that is mounted here
    std::string mountPoint;
    std::string fsType;
    std::string source;
    std::string top;     // the root of a whole mount: "/", or a btrfs mount's subvolume
};

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// The mount table writes space, tab, newline and backslash as \040, \011, \012 and \134.
std::string decodeOctalEscapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
            isOctal(text[i + 3])) {
            out.push_back(static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// udev writes the characters of a label that are not safe in a file name as \xNN.
std::string decodeHexEscapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hexValue(text[i + 2]) >= 0 &&
            hexValue(text[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3])));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// "id parent major:minor root mountpoint options [optional fields] - type source superoptions"
bool parseMountLine(std::string_view line, MountEntry& entry) {
    const std::vector<std::string_view> fields = splitFields(line);
    if (fields.size() < 8) return false;
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) return false;
    entry.device = std::string(fields[2]);
    entry.root = decodeOctalEscapes(fields[3]);
    entry.mountPoint = decodeOctalEscapes(fields[4]);
    entry.fsType = decodeOctalEscapes(fields[dash + 1]);
    entry.source = decodeOctalEscapes(fields[dash + 2]);
    // A btrfs subvolume is mounted as a filesystem of its own: its root is the subvolume.
    entry.top = "/";
    if (entry.fsType == "btrfs" && dash + 3 < fields.size()) {
        const std::string options = "," + decodeOctalEscapes(fields[dash + 3]) + ",";
        const std::size_t at = options.find(",subvol=");
        if (at != std::string::npos) {
            const std::size_t start = at + 8;
            entry.top = options.substr(start, options.find(',', start) - start);
        }
    }
    return !entry.mountPoint.empty() && entry.mountPoint[0] == '/';
}

const std::set<std::string, std::less<>> kLocalTypes{"ext2", "ext3",  "ext4",  "xfs",  "btrfs", "f2fs",  "jfs",
                                                     "reiserfs", "zfs", "vfat", "exfat", "ntfs", "ntfs3", "fuseblk"};
const std::set<std::string, std::less<>> kCdRomTypes{"iso9660", "udf"};
const std::set<std::string, std::less<>> kNetworkTypes{"nfs",        "nfs4",        "cifs",  "smb3", "smbfs",
                                                       "fuse.sshfs", "fuse.rclone", "davfs", "9p",   "ceph",
                                                       "glusterfs",  "afs"};

// Reads paths below the system root.
class SystemFiles {
public:
    explicit SystemFiles(const std::string& root) : root_(ensureTrailingSeparator(root)) {}

    std::string path(std::string_view absolute) const {
        while (!absolute.empty() && absolute.front() == '/') absolute.remove_prefix(1);
        return root_ + std::string(absolute);
    }
    std::string read(std::string_view absolute) const {
        std::ifstream in(path(absolute), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    bool exists(std::string_view absolute) const {
        struct stat info {};
        return ::stat(path(absolute).c_str(), &info) == 0;
    }
    std::vector<std::string> list(std::string_view absolute) const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(path(absolute).c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(dir);
        }
        return names;
    }
    // The real location of a path below the root, with every link resolved; "" when it is missing.
    std::string resolve(const std::string& full) const {
        char* resolved = ::realpath(full.c_str(), nullptr);
        if (!resolved) return std::string();
        std::string result(resolved);
        std::free(resolved);
        return result;
    }

private:
    std::string root_;
};

bool flagIsSet(const std::string& text) { return !text.empty() && text[0] == '1'; }

std::string baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Whether the disk under a mounted block device is removable: through the kernel's link for the
// device number, else through the device name in /sys/block (a whole disk or one of its partitions).
bool isOnRemovableDisk(const SystemFiles& system, const MountEntry& entry) {
    const std::string byNumber = "/sys/dev/block/" + entry.device;
    if (system.exists(byNumber)) {
        const bool partition = system.exists(byNumber + "/partition");
        return flagIsSet(system.read(byNumber + (partition ? "/../removable" : "/removable")));
    }
    if (entry.source.rfind("/dev/", 0) != 0) return false;
    const std::string name = baseName(entry.source);
    if (name.empty()) return false;
    if (system.exists("/sys/block/" + name + "/removable")) return flagIsSet(system.read("/sys/block/" + name + "/removable"));
    for (const std::string& disk : system.list("/sys/block"))
        if (system.exists("/sys/block/" + disk + "/" + name)) return flagIsSet(system.read("/sys/block/" + disk + "/removable"));
    return false;
}

// The type of a mounted filesystem; 0 for one that is never listed.
int driveTypeOf(const SystemFiles& system, const MountEntry& entry) {
    if (kNetworkTypes.count(entry.fsType)) return kDriveNetwork;
    if (kCdRomTypes.count(entry.fsType) || entry.source.rfind("/dev/sr", 0) == 0) return kDriveCdRom;
    if (entry.fsType == "overlay") return entry.mountPoint == "/" ? kDriveFixed : 0;
    if (!kLocalTypes.count(entry.fsType)) return 0;
    return isOnRemovableDisk(system, entry) ? kDriveRemovable : kDriveFixed;
}

// Lexically tidied absolute path: no ".", "..", or doubled separators.
std::string tidyPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// Where a device path leads below the root: its resolved location, or the tidied path when it
// does not exist there.
std::string deviceKey(const SystemFiles& system, const std::string& full) {
    const std::string resolved = system.resolve(full);
    return resolved.empty() ? tidyPath(full) : resolved;
}

// The filesystem label of a device: the name of the by-label link that leads to it.
std::string labelOf(const SystemFiles& system, const MountEntry& entry) {
    if (entry.source.rfind("/dev/", 0) != 0) return std::string();
    const std::string folder = "/dev/disk/by-label/";
    const std::string device = deviceKey(system, system.path(entry.source));
    for (const std::string& name : system.list(folder)) {
        const std::string link = system.path(folder + name);
        char target[PATH_MAX];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) continue;
        const std::string to(target, static_cast<std::size_t>(length));
        const std::string full = to[0] == '/' ? system.path(to) : system.path(folder) + to;
        if (deviceKey(system, full) == device) return decodeHexEscapes(name);
    }
    return std::string();
}

}  // namespace

std::vector<Drive> listDrives(const DriveSource& source) {
    const SystemFiles system(source.systemRoot());
    std::vector<MountEntry> mounts;
    std::istringstream table(system.read("/proc/self/mountinfo"));
    std::string line;
    MountEntry entry;
    while (std::getline(table, line))
        if (parseMountLine(line, entry)) mounts.push_back(entry);

    // A mount of part of a filesystem (a bind mount) is never a drive, nor a second mount of a
    // filesystem already listed; each btrfs subvolume counts as a filesystem of its own.
    std::set<std::string> listed;
    std::vector<Drive> drives;
    for (const MountEntry& mount : mounts) {
        if (mount.root != mount.top) continue;
        const int type = driveTypeOf(system, mount);
        if (type == 0 || !listed.insert(mount.device + " " + mount.top).second) continue;
        Drive drive;
        drive.mountPoint = mount.mountPoint;
        drive.type = type;
        if (type != kDriveNetwork) drive.label = labelOf(system, mount);
        drives.push_back(std::move(drive));
    }
    std::stable_sort(drives.begin(), drives.end(), [](const Drive& a, const Drive& b) {
        return a.type != b.type ? a.type < b.type : a.mountPoint < b.mountPoint;
    });
    return drives;
}

}  // namespace lanjing
