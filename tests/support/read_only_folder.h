// A folder made read-only for the test process in a way root cannot pass either.
#pragma once

#include <optional>
#include <string>

#include "support/private_mounts.h"

namespace lanjing::testing {

// While it lives, the folder is a read-only bind mount of itself in the process's own private
// mount namespace, so that even root gets EROFS. Where the kernel refuses the namespace, a user
// other than root gets the folder without write permission instead.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string folder);
    ~ReadOnlyFolder();  // the folder is writable again
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Empty when the folder is read-only now; otherwise why it could not be made so.
    const std::string& failure() const { return failure_; }

private:
    std::string folder_;
    std::string failure_;
    std::optional<MountGuard> mount_;
    bool chmodded_ = false;
};

}  // namespace lanjing::testing
