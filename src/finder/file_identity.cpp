// File identities: stat for inode, size and the two times; the filesystem named by its UUID
// (looked up once per device among the links of /dev/disk/by-uuid) or else by statfs' f_fsid.
#include "finder/file_identity.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <array>

#include <cstdio>
#include <cstring>

namespace lanjing {

namespace {

// Filesystems whose inodes keep a change time that every write sets and no call can set back.
// FAT-family and NTFS drivers derive it from the modification time (which utimensat can put
// back), and network and FUSE filesystems report whatever the other side says: their files
// are compared afresh every time.
constexpr std::array<long, 8> kTrustedTypes = {
    EXT4_SUPER_MAGIC,  // ext2, ext3 and ext4 share it
    0x58465342,        // xfs
    BTRFS_SUPER_MAGIC,
    F2FS_SUPER_MAGIC,
    TMPFS_MAGIC,
    OVERLAYFS_SUPER_MAGIC,
    0x2FC12FC1,        // zfs
    0x3153464A,        // jfs
};

bool trustedType(long type) {
    for (const long trusted : kTrustedTypes)
        if (trusted == type) return true;
    return false;
}

}  // namespace

VolumeNames::VolumeNames(std::string uuidFolder) : uuidFolder_(std::move(uuidFolder)) {}

const std::string& VolumeNames::nameOf(dev_t dev, const std::string& path) {
    if (const auto found = names_.find(dev); found != names_.end()) return found->second;
    if (!uuidsRead_) {
        uuidsRead_ = true;
        if (DIR* dir = ::opendir(uuidFolder_.c_str())) {
            while (const dirent* item = ::readdir(dir)) {
                const std::string name = item->d_name;
                struct stat device {};
                if (name == "." || name == ".." || ::stat((uuidFolder_ + "/" + name).c_str(), &device) != 0) continue;
                if (S_ISBLK(device.st_mode)) uuidOfDevice_.emplace(device.st_rdev, name);
            }
            ::closedir(dir);
        }
    }
    std::string name;
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) == 0 && trustedType(static_cast<long>(fs.f_type))) {
        if (const auto uuid = uuidOfDevice_.find(dev); uuid != uuidOfDevice_.end()) {
            name = "uuid:" + uuid->second;
        } else {
            int words[2];
            static_assert(sizeof words == sizeof fs.f_fsid);
            std::memcpy(words, &fs.f_fsid, sizeof words);
            // A filesystem with no id of its own is told apart by its device number, which
            // holds for as long as it stays mounted.
            char text[64];
            if (words[0] != 0 || words[1] != 0)
                std::snprintf(text, sizeof text, "fsid:%08x%08x", static_cast<unsigned>(words[0]), static_cast<unsigned>(words[1]));
            else
                std::snprintf(text, sizeof text, "dev:%u:%u", major(dev), minor(dev));
            name = text;
        }
    }
    return names_.emplace(dev, std::move(name)).first->second;
}

FileIdentity identifyFile(const std::string& path, VolumeNames& volumes) {
    FileIdentity identity;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return identity;
    identity.volume = volumes.nameOf(info.st_dev, path);
    if (identity.volume.empty()) return identity;
    identity.known = true;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.mtimeNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.ctimeNs = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return identity;
}

}  // namespace lanjing
