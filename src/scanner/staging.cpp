// Database staging. A database that cannot be opened is told with its fixed text; a write that
// fails (a full disk, a file grown past its limit) is told with the system's reason. Either way
// the job stops there: going on would sort or compare the records of an earlier search and show
// them as new. When a database cannot be opened, the steps that would act on "the current
// database" are not sent at all, so they can never reach another database that happens to be open.
#include "scanner/staging.h"

#include "platform/paths.h"
#include "platform/record_database.h"
#include "platform/window_runtime.h"

namespace lanjing {

namespace {

constexpr const char* kStagingOpenFailed = "打开数据库失败？被占用了？重启软件或电脑试试看。";
constexpr const char* kSortOpenFailed = "打开合并后准备排序的数据库失败？";
constexpr const char* kSortFailed = "打开数据库后，排序失败！";

std::string writeFailedText(const std::string& reason) { return "写入数据库失败：" + reason + "。本次搜索已停止。"; }

// Ends a staging whose write failed: the reason is taken before close can replace it.
bool stagingFailed(JobContext& ctx) {
    const std::string reason = ctx.db.lastError();
    ctx.db.close();
    if (!ctx.stopRequested()) ctx.window.messageBox(writeFailedText(reason), kBoxOk);
    return false;
}

}  // namespace

bool makeStaging(const std::string& stagingDb, const std::vector<FieldDef>& defs, JobContext& ctx) {
    if (ctx.stopRequested()) return false;
    if (pathExists(stagingDb) || ctx.db.create(stagingDb, defs)) return true;
    if (!ctx.stopRequested()) ctx.window.messageBox(writeFailedText(ctx.db.lastError()), kBoxOk);
    return false;
}

bool writeStaging(const std::string& stagingDb, const FileEntries& kept, JobContext& ctx) {
    if (ctx.stopRequested()) return false;
    ctx.progress.phase = kWritingStaging;
    if (!ctx.db.open(stagingDb)) {
        ctx.window.messageBox(kStagingOpenFailed, kBoxOk);
        return false;
    }
    if (!ctx.db.clear()) return stagingFailed(ctx);
    for (const FileEntry& entry : kept) {
        // A stopped job leaves the rest; the staging database is only scratch for the sort,
        // which a stopped job does not run.
        if (ctx.stopRequested()) break;
        if (!ctx.db.addRecord(entry.path, entry.size)) return stagingFailed(ctx);
    }
    if (!ctx.db.close()) {
        if (!ctx.stopRequested()) ctx.window.messageBox(writeFailedText(ctx.db.lastError()), kBoxOk);
        return false;
    }
    return !ctx.stopRequested();
}

bool sortStaging(const std::string& stagingDb, const std::string& fieldName, const std::string& sortedDb,
                 JobContext& ctx) {
    if (ctx.stopRequested()) return false;
    ctx.progress.phase = kSortingStaging;
    if (!ctx.db.open(stagingDb)) {
        ctx.window.messageBox(kSortOpenFailed, kBoxInformation);
        // With nothing opened there is nothing to sort.
        ctx.window.messageBox(kSortFailed, kBoxOk);
        return false;
    }
    const bool sorted = ctx.db.sortInto(sortedDb, fieldName, false, ctx.stop);
    const std::string reason = ctx.db.lastError();
    ctx.db.close();
    // A stopped sort is no failure to tell: the job takes no further visible step.
    if (!sorted && !ctx.stopRequested()) ctx.window.messageBox(std::string(kSortFailed) + "\n原因：" + reason, kBoxOk);
    return sorted;
}

}  // namespace lanjing
