// Database staging: the kept files go into the staging database, which the record store then
// sorts by size, largest first, into the sorted database.
#pragma once

#include <string>
#include <vector>

#include "job/file_entry.h"
#include "job/job_context.h"
#include "platform/record_database.h"

namespace lanjing {

// Makes the job's staging database with these fields unless it exists. False when it could not
// be made: the user has been told why, and the job must not go on.
bool makeStaging(const std::string& stagingDb, const std::vector<FieldDef>& defs, JobContext& ctx);

// Replaces the records of stagingDb with the kept files, in order and whole, in one transaction.
// False when the job must not go on: stagingDb could not be opened or written (the user has been
// told why), or a stop was requested.
bool writeStaging(const std::string& stagingDb, const FileEntries& kept, JobContext& ctx);

// Has the record store write every record of stagingDb, ordered by fieldName from the largest
// value to the smallest, into sortedDb (made anew; left as it was on any failure). False when
// sortedDb was not renewed: the failure has been told to the user, unless a stop was requested.
bool sortStaging(const std::string& stagingDb, const std::string& fieldName, const std::string& sortedDb,
                 JobContext& ctx);

}  // namespace lanjing
