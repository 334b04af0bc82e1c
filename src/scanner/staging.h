// Database staging: the kept files go into the staging database, which the record store then
// sorts by size, largest first, into the sorted database.
#pragma once

#include <string>

#include "job/file_entry.h"
#include "job/job_context.h"

namespace lanjing {

// Replaces the records of stagingDb with the kept files, in order, in one transaction. A path
// longer than the store keeps whole is left out rather than stored cut (it would name another
// file). When stagingDb cannot be opened the user is told and nothing is written.
void writeStaging(const std::string& stagingDb, const FileEntries& kept, JobContext& ctx);

// Has the record store write every record of stagingDb, ordered by fieldName from the largest
// value to the smallest, into sortedDb (made anew). Failures are told to the user.
void sortStaging(const std::string& stagingDb, const std::string& fieldName, const std::string& sortedDb,
                 JobContext& ctx);

}  // namespace lanjing
