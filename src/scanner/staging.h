// Database staging: the kept files go into the staging database, which the record store then
// sorts by size, largest first, into the sorted database.
#pragma once

#include <string>

#include "app/file_entry.h"
#include "app/job_context.h"

namespace lanjing {

void writeStaging(const std::string& stagingDb, const FileEntries& kept, JobContext& ctx);
void sortStaging(const std::string& stagingDb, const std::string& fieldName, const std::string& sortedDb,
                 JobContext& ctx);

}  // namespace lanjing
