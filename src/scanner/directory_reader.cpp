// One directory enumeration with fdopendir/readdir. The entry type comes from d_type where the
// filesystem gives it, so a directory costs one getdents pass plus a statx per subdirectory (to
// stay on the root's mount and out of skipped directories) when subdirectories are asked for,
// and per regular file (its size and identity) when files are.
#include "scanner/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

namespace lanjing {

namespace {

constexpr int kStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;

MountIdentity identityOf(const struct statx& st) {
    MountIdentity id;
    id.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    id.hasMountId = (st.stx_mask & STATX_MNT_ID) != 0;
    id.mountId = id.hasMountId ? st.stx_mnt_id : 0;
    return id;
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

DirectoryReader::~DirectoryReader() { reset(); }

void DirectoryReader::reset() {
    if (dir_) ::closedir(dir_);
    dir_ = nullptr;
}

bool DirectoryReader::open(const std::string& dirText, bool followLink) {
    reset();
    if (dirText.empty() || dirText.size() > PATH_MAX - 1) return false;
    int fd = -1;
    if (followLink) {
        fd = ::open(dirText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        // A trailing "/" would make the kernel follow a link in the last component: drop it.
        std::string target = dirText;
        while (target.size() > 1 && target.back() == '/') target.pop_back();
        fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return false;
    dir_ = ::fdopendir(fd);
    if (!dir_) ::close(fd);
    return dir_ != nullptr;
}

bool DirectoryReader::identity(MountIdentity& mount) const {
    FileIdentity directory;
    return identity(mount, directory);
}

bool DirectoryReader::identity(MountIdentity& mount, FileIdentity& directory) const {
    struct statx st;
    if (!dir_ || ::statx(::dirfd(dir_), "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_MNT_ID, &st) != 0)
        return false;
    mount = identityOf(st);
    directory = FileIdentity{mount.device, static_cast<ino_t>(st.stx_ino)};
    return true;
}

bool DirectoryReader::read(const ReadRequest& request, const std::stop_token& stop, EntrySink& sink,
                           bool& hasFiles) {
    if (!dir_) return !stop.stop_requested();
    const int fd = ::dirfd(dir_);
    while (const dirent* entry = ::readdir(dir_)) {
        if (stop.stop_requested()) return false;
        const char* name = entry->d_name;
        if (isDotOrDotDot(name)) continue;
        const unsigned char type = entry->d_type;
        if (type == DT_REG) {
            hasFiles = true;
            if (!request.files) continue;
        } else if (type == DT_DIR) {
            if (!request.subdirectories) continue;
        } else if (type != DT_UNKNOWN) {
            continue;  // links and special files
        }

        const std::string_view nameView(name, std::strlen(name));
        struct statx st;
        const unsigned mask = type == DT_REG ? STATX_TYPE | STATX_SIZE | STATX_INO
                                             : STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MNT_ID;
        if (::statx(fd, name, kStatFlags, mask, &st) != 0) {
            // Vanished or unreadable: a file is still listed (opening it decides), a directory is not.
            if (type == DT_REG) sink.file(nameView, -1, FileIdentity{});
            continue;
        }
        if (S_ISDIR(st.stx_mode)) {
            if (!request.subdirectories) continue;
            const MountIdentity mount = identityOf(st);
            if (!mount.sameMount(request.mount)) continue;
            if (request.skipped && request.skipped->contains(FileIdentity{mount.device, static_cast<ino_t>(st.stx_ino)}))
                continue;
            sink.subdirectory(nameView);
        } else if (S_ISREG(st.stx_mode)) {
            hasFiles = true;
            if (request.files)
                sink.file(nameView, static_cast<std::int64_t>(st.stx_size),
                          FileIdentity{makedev(st.stx_dev_major, st.stx_dev_minor), static_cast<ino_t>(st.stx_ino)});
        }
    }
    return !stop.stop_requested();
}

}  // namespace lanjing
