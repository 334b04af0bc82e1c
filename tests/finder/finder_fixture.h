// What the finder tests share: a temporary folder that serves as the private temporary
// directory, a recording window, progress, the record database, and a job context on them.
#pragma once

#include <stop_token>
#include <string>

#include "job/job_context.h"
#include "job/progress_state.h"
#include "platform/sqlite_record_database.h"
#include "support/recording_window.h"
#include "support/temp_tree.h"

namespace lanjing::testing {

struct FinderFixture {
    TempTree tree;
    std::string tempDir = tree.makeDir("private");
    ProgressState progress;
    RecordingWindow window;
    SqliteRecordDatabase db;
    std::stop_source stopSource;
    JobContext ctx{progress, window, db, stopSource.get_token(), 52428800, tempDir, "python3"};
};

}  // namespace lanjing::testing
