// Candidate loading and the equal-size filter: the sorted database becomes the list of files
// that share their size with a neighbour.
#pragma once

#include <string>

#include "job/file_entry.h"
#include "job/job_context.h"

namespace lanjing {

void loadCandidates(const std::string& dbPath, FileEntries& entries, JobContext& ctx);
void markEqualSizeNeighbours(FileEntries& entries, JobContext& ctx);
void keepMarked(FileEntries& entries, int markValue);

}  // namespace lanjing
