// Shared pieces of the scanner tests: a job context around a recording window, and small
// helpers to read a tree the way the tests expect it to be walked.
#pragma once

#include <dirent.h>

#include <stop_token>
#include <string>
#include <vector>

#include "job/job_context.h"
#include "job/progress_state.h"
#include "platform/sqlite_record_database.h"
#include "scanner/file_list.h"
#include "support/recording_window.h"

namespace lanjing::testing {

// A job context with a recording window and the real record store.
struct ScannerContext {
    explicit ScannerContext(std::int64_t threshold = 1) : threshold(threshold) {}

    ProgressState progress;
    RecordingWindow window;
    SqliteRecordDatabase db;
    std::stop_source stopSource;
    std::int64_t threshold;
    JobContext ctx{.progress = progress,
                   .window = window,
                   .db = db,
                   .stop = stopSource.get_token(),
                   .sizeThreshold = threshold,
                   .tempDir = {},
                   .python = "python3",
                   .excludedFolders = {}};
};

// The names in a directory in the order the filesystem returns them ("." and ".." left out).
inline std::vector<std::string> namesInOrder(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

inline std::vector<std::string> pathsOf(const FileList& files) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < files.size(); ++i) paths.emplace_back(files.path(i));
    return paths;
}

}  // namespace lanjing::testing
