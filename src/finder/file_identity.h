// Who a file is, for remembering what was learnt about its content: the filesystem it lives on,
// its inode, size, and modification and change times in nanoseconds. Writing to a file changes
// its change time, which no program can set back, so an unchanged identity means unchanged
// content, on filesystems that keep a real change time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace lanjing {

struct FileIdentity {
    bool known = false;   // false: the file could not be looked at, or its filesystem keeps no
                          // real change time; nothing is remembered for it
    std::string volume;   // "uuid:<uuid>" where the filesystem has one, else "fsid:<f_fsid>"
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Names the filesystems met during one search, once per device.
class VolumeNames {
public:
    // uuidFolder lists the filesystems' UUIDs as links to their block devices.
    explicit VolumeNames(std::string uuidFolder = "/dev/disk/by-uuid");

    // The volume name of the filesystem holding path, whose st_dev is dev; "" when the
    // filesystem is not one whose change time can be trusted.
    const std::string& nameOf(dev_t dev, const std::string& path);

private:
    std::string uuidFolder_;
    bool uuidsRead_ = false;
    std::map<dev_t, std::string> uuidOfDevice_;
    std::map<dev_t, std::string> names_;
};

// The identity of the file at path (links followed, as the comparison follows them).
FileIdentity identifyFile(const std::string& path, VolumeNames& volumes);

}  // namespace lanjing
