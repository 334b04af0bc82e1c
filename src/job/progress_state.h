// Progress of the running job: written by the worker (and the results filler), read by the
// window's 300 ms timer on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace lanjing {

enum ScanPhase : int {
    kListingDirectories = 0,
    kListingFiles = 1,
    kFilteringBySize = 2,
    kWritingStaging = 3,
    kSortingStaging = 4,
    kLoadingSorted = 5,
    kFilteringEqualSize = 6,
    kComparingContent = 7,
    kFillingResults = 8,
};

class ProgressState {
public:
    std::atomic<int> phase{-1};
    std::atomic<std::int64_t> progressIndex{0};
    std::atomic<std::int64_t> progressTotal{0};

    // The current path is replaced whole under a lock, so the reader always copies a complete text.
    void setCurrentPath(std::string path) {
        std::lock_guard lock(mutex_);
        currentPath_.swap(path);
    }
    std::string currentPath() const {
        std::lock_guard lock(mutex_);
        return currentPath_;
    }

private:
    mutable std::mutex mutex_;
    std::string currentPath_;
};

}  // namespace lanjing
