// Read-only bind mounts in a private mount namespace.
#include "support/private_mounts.h"

#include <sched.h>
#include <sys/mount.h>

namespace lanjing::testing {

bool enterPrivateMountNamespace() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool bindReadOnly(const std::string& folder) {
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    // A bind mount takes the read-only flag only when it is mounted again.
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) return true;
    ::umount2(folder.c_str(), MNT_DETACH);
    return false;
}

MountGuard::~MountGuard() { ::umount2(target_.c_str(), MNT_DETACH); }

}  // namespace lanjing::testing
