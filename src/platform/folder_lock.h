// An exclusive lock on a folder (flock), held for as long as the lock object lives, so that two
// instances of the program never work on the same database folder.
#pragma once

#include <string>

namespace lanjing {

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock without waiting. False when another process (or another lock object)
    // holds it, or the folder cannot be opened; a lock held before is released first.
    bool lock(const std::string& folder);
    void unlock();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace lanjing
