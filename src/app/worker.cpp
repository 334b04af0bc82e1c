// The jobs of the worker thread. Each stage checks the stop request itself; between stages the
// job checks it again, so a stopped job takes no further visible step and never signals completion.
#include "app/worker.h"

#include "job/control_names.h"
#include "finder/candidates.h"
#include "finder/grouping.h"
#include "finder/verdict_cache.h"
#include "scanner/file_list.h"
#include "scanner/size_filter.h"
#include "scanner/staging.h"
#include "scanner/walk.h"

namespace lanjing {

void notifyJobDone(JobContext& ctx) {
    if (ctx.stopRequested()) return;
    ctx.window.postFeedback(controls::kLabel1);
}

void runScanJob(AppState& state, JobContext& ctx) {
    FileEntries kept;
    {
        // The walk's list is needed only by the size filter; release it before the comparison.
        FileList files;
        collectFiles(state.selectedDrives, files, ctx);
        if (ctx.stopRequested()) return;
        filterBySize(files, kept, ctx);
        if (ctx.stopRequested()) return;
    }
    // 标签2 showed paths during the size filter.
    ctx.window.setCaption(controls::kLabel2, std::string());
    if (kept.empty()) {
        notifyJobDone(ctx);
        return;
    }
    // A staging or a sort that failed ends the job here: the sorted database then still holds
    // an earlier search, which must never be shown as this one's result.
    if (!makeStaging(state.stagingDb(), state.fieldDefs, ctx) || !writeStaging(state.stagingDb(), kept, ctx) ||
        !sortStaging(state.stagingDb(), state.fieldNames.at(1), state.sortedDb(), ctx)) {
        state.duplicates.clear();
        notifyJobDone(ctx);
        return;
    }
    kept = FileEntries();
    runCompareJob(state, ctx);
}

void runCompareJob(AppState& state, JobContext& ctx) {
    state.duplicates.clear();
    loadCandidates(state.sortedDb(), state.duplicates, ctx);
    if (ctx.stopRequested()) return;
    if (!state.duplicates.empty()) {
        markEqualSizeNeighbours(state.duplicates, ctx);
        if (ctx.stopRequested()) return;
        // Verdicts of earlier searches, kept beside the sorted database.
        VerdictCache cache(state.dbDir + kVerdictCacheFileName);
        findDuplicates(state.duplicates, ctx, &cache);
        if (ctx.stopRequested()) return;
    }
    notifyJobDone(ctx);
}

}  // namespace lanjing
