// Read-only bind mounts and tmpfs mounts in a private mount namespace.
#include "support/private_mounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace lanjing::testing {

namespace {

// The mount namespace of the calling thread, as the kernel names it; empty without /proc.
std::optional<std::pair<dev_t, ino_t>> currentMountNamespace() {
    struct stat info{};
    if (::stat("/proc/thread-self/ns/mnt", &info) != 0) return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

}  // namespace

bool enterPrivateMountNamespace() {
    // Entering a fresh namespace on every call would leave the threads started after an
    // earlier call behind in the old one, blind to every mount made later; so a thread that is
    // in a namespace made here already stays in it. A thread elsewhere (started before the
    // first call, or by another thread) gets a namespace of its own, never the shared one.
    static std::mutex mutex;
    static std::vector<std::pair<dev_t, ino_t>> made;
    const std::lock_guard lock(mutex);
    if (const auto current = currentMountNamespace()) {
        for (const auto& namespaceId : made)
            if (namespaceId == *current) return true;
    }
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (const auto entered = currentMountNamespace()) made.push_back(*entered);
    return true;
}

bool bindReadOnly(const std::string& folder, std::string* failure) {
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        if (failure) *failure = std::string("bind mount: ") + std::strerror(errno);
        return false;
    }
    // A bind mount takes the read-only flag only when it is mounted again.
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) return true;
    const int refused = errno;
    if (failure) *failure = std::string("read-only remount: ") + std::strerror(refused);
    ::umount2(folder.c_str(), MNT_DETACH);
    errno = refused;
    return false;
}

bool mountTmpfs(const std::string& folder, const std::string& options) {
    return ::mount("lanjing-test", folder.c_str(), "tmpfs", 0, options.empty() ? nullptr : options.c_str()) == 0;
}

MountGuard::~MountGuard() { ::umount2(target_.c_str(), MNT_DETACH); }

}  // namespace lanjing::testing
