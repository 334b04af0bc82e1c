// Mounts for tests that must keep even root from writing somewhere: made in a private mount
// namespace, so that they are seen by this test program only and vanish with it.
#pragma once

#include <string>
#include <utility>

namespace lanjing::testing {

// Moves the calling thread into a private mount namespace (mounts made afterwards reach no
// other process); false when the kernel refuses, errno then says why. Threads started later
// by this one share the namespace; threads started before stay where they were.
// Calling it again from a thread already in a namespace made here changes nothing, so that
// threads started after the first call keep seeing the mounts made after a later one.
bool enterPrivateMountNamespace();

// Mounts the folder onto itself read-only: nothing below it can be written, not even by root.
// False when the kernel refuses; errno then says why and `failure`, when given, also which
// step was refused ("bind mount: ..." or "read-only remount: ...").
bool bindReadOnly(const std::string& folder, std::string* failure = nullptr);

// Mounts an empty tmpfs on the folder; `options` are tmpfs's (such as "size=64k"), empty for
// its defaults. False when the kernel refuses, errno then says why.
bool mountTmpfs(const std::string& folder, const std::string& options = {});

// Detaches a mount at the end of the scope, before the folder around it is removed.
class MountGuard {
public:
    explicit MountGuard(std::string target) : target_(std::move(target)) {}
    ~MountGuard();
    MountGuard(const MountGuard&) = delete;
    MountGuard& operator=(const MountGuard&) = delete;

private:
    std::string target_;
};

}  // namespace lanjing::testing
