// A read-only folder for the test process: a read-only bind mount, or a folder without write bits.
#include "support/read_only_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace lanjing::testing {

ReadOnlyFolder::ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) {
    if (enterPrivateMountNamespace()) {
        if (bindReadOnly(folder_, &failure_)) mount_.emplace(folder_);
        return;
    }
    if (::geteuid() == 0) {
        failure_ = std::string("the kernel refuses a private mount namespace (") + std::strerror(errno) +
                   "), and root writes into a folder without write permission";
        return;
    }
    chmodded_ = ::chmod(folder_.c_str(), 0555) == 0;
    if (!chmodded_) failure_ = std::string("chmod: ") + std::strerror(errno);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (chmodded_) ::chmod(folder_.c_str(), 0755);
}

}  // namespace lanjing::testing
