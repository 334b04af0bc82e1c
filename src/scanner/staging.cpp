// Database staging. Each failure is told to the user with its fixed text and the job goes on.
// When a database cannot be opened, the steps that would act on "the current database" are not
// sent at all, so they can never reach another database that happens to be open.
#include "scanner/staging.h"

#include "platform/record_database.h"
#include "platform/window_runtime.h"

namespace lanjing {

namespace {

constexpr const char* kStagingOpenFailed = "打开数据库失败？被占用了？重启软件或电脑试试看。";
constexpr const char* kSortOpenFailed = "打开合并后准备排序的数据库失败？";
constexpr const char* kSortFailed = "打开数据库后，排序失败！";

}  // namespace

void writeStaging(const std::string& stagingDb, const FileEntries& kept, JobContext& ctx) {
    if (ctx.stopRequested()) return;
    ctx.progress.phase = kWritingStaging;
    if (!ctx.db.open(stagingDb)) {
        ctx.window.messageBox(kStagingOpenFailed, kBoxOk);
        return;
    }
    ctx.db.clear();
    for (const FileEntry& entry : kept) {
        // A stopped job leaves the rest; the staging database is only scratch for the sort,
        // which a stopped job does not run.
        if (ctx.stopRequested()) break;
        if (entry.path.size() > kMaxTextBytes) continue;
        ctx.db.addRecord(entry.path, entry.size);
    }
    ctx.db.close();
}

void sortStaging(const std::string& stagingDb, const std::string& fieldName, const std::string& sortedDb,
                 JobContext& ctx) {
    if (ctx.stopRequested()) return;
    ctx.progress.phase = kSortingStaging;
    if (!ctx.db.open(stagingDb)) {
        ctx.window.messageBox(kSortOpenFailed, kBoxInformation);
        // With nothing opened there is nothing to sort.
        ctx.window.messageBox(kSortFailed, kBoxOk);
        return;
    }
    if (!ctx.db.sortInto(sortedDb, fieldName, false)) ctx.window.messageBox(kSortFailed, kBoxOk);
    ctx.db.close();
}

}  // namespace lanjing
