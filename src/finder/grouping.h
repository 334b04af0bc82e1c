// Duplicate grouping: confirmed pairs become numbered groups; everything else is dropped.
#pragma once

#include "app/file_entry.h"
#include "app/job_context.h"

namespace lanjing {

void findDuplicates(FileEntries& entries, JobContext& ctx);

}  // namespace lanjing
