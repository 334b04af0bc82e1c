// A read-only folder for the test process: a read-only bind mount, or a folder without write bits.
#include "support/read_only_folder.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace lanjing::testing {

namespace {

// The mounts of this process stay its own; they vanish with it at the latest.
int enterPrivateMountNamespace() {
    static const int error = [] {
        if (::unshare(CLONE_NEWNS) != 0) return errno;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
    }();
    return error;
}

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) {
    const int refused = enterPrivateMountNamespace();
    if (refused == 0) {
        if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            failure_ = std::string("bind mount: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            failure_ = std::string("read-only remount: ") + std::strerror(errno);
        return;
    }
    if (::geteuid() == 0) {
        failure_ = std::string("the kernel refuses a private mount namespace (") + std::strerror(refused) +
                   "), and root writes into a folder without write permission";
        return;
    }
    chmodded_ = ::chmod(folder_.c_str(), 0555) == 0;
    if (!chmodded_) failure_ = std::string("chmod: ") + std::strerror(errno);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    if (chmodded_) ::chmod(folder_.c_str(), 0755);
}

}  // namespace lanjing::testing
