// Size filter: keeps the files of at least the chosen size, each file once.
#pragma once

#include <cstdint>
#include <string>

#include "job/file_entry.h"
#include "job/job_context.h"
#include "scanner/file_list.h"

namespace lanjing {

// Appends to kept every listed file of at least ctx.sizeThreshold bytes, in list order. A file
// reached by a second path (hard link, second mount) is kept once, under the first path met.
void filterBySize(const FileList& files, FileEntries& kept, JobContext& ctx);

// Size of a regular file opened without following links; 0 when it cannot be opened or is not
// a regular file.
std::int64_t querySize(const std::string& path);

}  // namespace lanjing
