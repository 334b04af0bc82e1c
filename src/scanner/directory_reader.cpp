// One directory enumeration with getdents64 straight into the reader's own buffer (a DIR stream
// would cost two fcntl calls and an fstat more per directory). The entry type comes from d_type
// where the filesystem gives it, so a directory costs one getdents pass plus a statx per
// subdirectory (to stay on the root's mount and out of skipped directories) when subdirectories
// are asked for, and per regular file (its size and identity) when files are.
#include "scanner/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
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

// Directory entries read by one getdents64 call, at most.
constexpr std::size_t kBufferBytes = 32 * 1024;

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Hands out one entry of the directory open as fd, as the request asks.
void readEntry(const ReadRequest& request, int fd, const char* name, unsigned char type, EntrySink& sink,
               bool& hasFiles) {
    if (isDotOrDotDot(name)) return;
    const std::string_view nameView(name, std::strlen(name));
    if (type == DT_REG) {
        hasFiles = true;
        if (!request.files) {
            sink.fileEntry(nameView);
            return;
        }
    } else if (type == DT_DIR) {
        if (!request.subdirectories) return;
    } else if (type != DT_UNKNOWN) {
        return;  // links and special files
    }

    struct statx st;
    const unsigned mask = type == DT_REG ? STATX_TYPE | STATX_SIZE | STATX_INO
                                         : STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MNT_ID;
    if (::statx(fd, name, kStatFlags, mask, &st) != 0) {
        // Unreadable: a file is still listed (opening it decides), a directory is not; a file
        // that is gone is not.
        if (type == DT_REG && errno != ENOENT) sink.file(nameView, -1, InodeId{});
        return;
    }
    if (S_ISDIR(st.stx_mode)) {
        if (!request.subdirectories) return;
        const MountIdentity mount = identityOf(st);
        if (!mount.sameMount(request.mount)) return;
        if (request.skipped && request.skipped->contains(InodeId{mount.device, static_cast<ino_t>(st.stx_ino)}))
            return;
        sink.subdirectory(nameView);
    } else if (S_ISREG(st.stx_mode)) {
        hasFiles = true;
        if (!request.files)
            sink.fileEntry(nameView);
        else
            sink.file(nameView, static_cast<std::int64_t>(st.stx_size),
                      InodeId{makedev(st.stx_dev_major, st.stx_dev_minor), static_cast<ino_t>(st.stx_ino)});
    }
}

}  // namespace

DirectoryReader::~DirectoryReader() { reset(); }

void DirectoryReader::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool DirectoryReader::open(const std::string& dirText, bool followLink) {
    reset();
    if (dirText.empty() || dirText.size() > PATH_MAX - 1) return false;
    if (followLink) {
        fd_ = ::open(dirText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        // A trailing "/" would make the kernel follow a link in the last component: drop it.
        std::size_t length = dirText.size();
        while (length > 1 && dirText[length - 1] == '/') --length;
        target_.assign(dirText, 0, length);
        fd_ = ::open(target_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    return fd_ >= 0;
}

bool DirectoryReader::identity(MountIdentity& mount) const {
    InodeId directory;
    return identity(mount, directory);
}

bool DirectoryReader::identity(MountIdentity& mount, InodeId& directory) const {
    struct statx st;
    if (fd_ < 0 || ::statx(fd_, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_MNT_ID, &st) != 0)
        return false;
    mount = identityOf(st);
    directory = InodeId{mount.device, static_cast<ino_t>(st.stx_ino)};
    return true;
}

bool DirectoryReader::read(const ReadRequest& request, const std::stop_token& stop, EntrySink& sink,
                           bool& hasFiles) {
    if (fd_ < 0) return !stop.stop_requested();
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    const int fd = fd_;
    for (;;) {
        const long got = ::getdents64(fd, buffer_.get(), kBufferBytes);
        if (got <= 0) break;  // the end, or a directory that cannot be read further
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_.get() + offset);
            offset += entry->d_reclen;
            readEntry(request, fd, entry->d_name, entry->d_type, sink, hasFiles);
        }
        if (stop.stop_requested()) return false;
    }
    return !stop.stop_requested();
}

void DirectoryReader::readNamed(const ReadRequest& request, std::string_view name, EntrySink& sink) {
    if (fd_ < 0 || name.empty()) return;
    target_.assign(name);
    bool hasFiles = false;
    readEntry(request, fd_, target_.c_str(), DT_UNKNOWN, sink, hasFiles);
}

}  // namespace lanjing
