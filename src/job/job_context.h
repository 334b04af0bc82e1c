// What every stage of a job is handed: where to report progress, the window to talk to, the
// record store, the stop request, and the few settings the stages read.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "job/progress_state.h"
#include "platform/record_database.h"
#include "platform/window_runtime.h"

namespace lanjing {

struct JobContext {
    ProgressState& progress;
    WindowRuntime& window;
    RecordDatabase& db;
    std::stop_token stop;
    std::int64_t sizeThreshold = 52428800;
    std::string tempDir;              // private temporary directory, with a trailing "/"
    std::string python = "python3";   // interpreter, looked up on PATH unless it holds a "/"
    std::vector<std::string> excludedFolders{};  // folders the walk never enters, exact bytes

    bool stopRequested() const { return stop.stop_requested(); }
};

}  // namespace lanjing
