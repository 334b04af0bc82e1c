// The two jobs that run on the worker thread: a new search (walk, size filter, staging, sort,
// then a comparison run) and a comparison run on the sorted database of the last search.
#pragma once

#include "app/app_state.h"
#include "job/job_context.h"

namespace lanjing {

// Walks the selected drives, keeps the files of at least ctx.sizeThreshold bytes, stores and
// sorts them into the sorted database and goes on with runCompareJob.
void runScanJob(AppState& state, JobContext& ctx);

// Loads the sorted database into state.duplicates, keeps equal-size neighbours, has them
// compared by content and keeps the confirmed duplicates.
void runCompareJob(AppState& state, JobContext& ctx);

// Posts the completion signal (the feedback event of 标签1) unless the job has been asked to
// stop: a stopped job raises no completion signal.
void notifyJobDone(JobContext& ctx);

}  // namespace lanjing
