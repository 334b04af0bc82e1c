// The folder lock: flock on a descriptor of the folder itself, closed on exec so that no child
// process keeps it after the program has ended.
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace lanjing {

FolderLock::~FolderLock() { unlock(); }

bool FolderLock::lock(const std::string& folder) {
    unlock();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void FolderLock::unlock() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace lanjing
