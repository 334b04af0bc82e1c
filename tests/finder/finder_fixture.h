// What the finder tests share: a temporary folder that serves as the private temporary
// directory, a recording window, progress, and a job context built on them.
#pragma once

#include <stop_token>
#include <string>

#include "app/job_context.h"
#include "app/progress_state.h"
#include "support/recording_window.h"
#include "support/temp_tree.h"

namespace lanjing::testing {

// A record store that holds nothing: the comparison and grouping never touch the database.
class NoDatabase : public RecordDatabase {
public:
    bool create(const std::string&, const std::vector<FieldDef>&) override { return false; }
    bool open(const std::string&) override { return false; }
    bool clear() override { return false; }
    bool addRecord(std::string_view, std::int64_t) override { return false; }
    bool sortInto(const std::string&, std::string_view, bool) override { return false; }
    void close() override {}
    void closeAll() override {}
    std::string fieldName(int) override { return std::string(); }
    std::int64_t recordCount() override { return 0; }
    FieldValue read(std::string_view) override { return {}; }
    bool markDeleted() override { return false; }
    bool skip() override { return false; }
    bool purgeDeleted() override { return false; }
};

struct FinderFixture {
    TempTree tree;
    std::string tempDir = tree.makeDir("private");
    ProgressState progress;
    RecordingWindow window;
    NoDatabase db;
    std::stop_source stopSource;
    JobContext ctx{progress, window, db, stopSource.get_token(), 52428800, tempDir, "python3"};
};

}  // namespace lanjing::testing
