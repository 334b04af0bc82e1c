// One directory enumeration with fdopendir/readdir. The entry type comes from d_type where the
// filesystem gives it, so a directory costs one getdents pass plus a statx per subdirectory (to
// stay on the drive's mount) and per regular file (its size).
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

bool DirectoryReader::identity(MountIdentity& out) const {
    struct statx st;
    if (!dir_ || ::statx(::dirfd(dir_), "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &st) != 0) return false;
    out = identityOf(st);
    return true;
}

bool DirectoryReader::read(const MountIdentity& mount, bool wantFiles, const std::stop_token& stop,
                           EntrySink& sink) {
    if (!dir_) return !stop.stop_requested();
    const int fd = ::dirfd(dir_);
    while (const dirent* entry = ::readdir(dir_)) {
        if (stop.stop_requested()) return false;
        const char* name = entry->d_name;
        if (isDotOrDotDot(name)) continue;
        const unsigned char type = entry->d_type;
        if (type != DT_DIR && type != DT_REG && type != DT_UNKNOWN) continue;  // links and special files
        if (type == DT_REG && !wantFiles) continue;

        const std::string_view nameView(name, std::strlen(name));
        struct statx st;
        const unsigned mask = type == DT_REG ? STATX_TYPE | STATX_SIZE : STATX_TYPE | STATX_SIZE | STATX_MNT_ID;
        if (::statx(fd, name, kStatFlags, mask, &st) != 0) {
            // Vanished or unreadable: a file is still listed (opening it decides), a directory is not.
            if (type == DT_REG) sink.file(nameView, -1);
            continue;
        }
        if (S_ISDIR(st.stx_mode)) {
            if (identityOf(st).sameMount(mount)) sink.subdirectory(nameView);
        } else if (S_ISREG(st.stx_mode) && wantFiles) {
            sink.file(nameView, static_cast<std::int64_t>(st.stx_size));
        }
    }
    return !stop.stop_requested();
}

}  // namespace lanjing
