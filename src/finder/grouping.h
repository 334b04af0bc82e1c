// Duplicate grouping: confirmed pairs become numbered groups; everything else is dropped.
#pragma once

#include <vector>

#include "finder/verdict_cache.h"
#include "job/file_entry.h"
#include "job/job_context.h"

namespace lanjing {

// Marks the entries of every adjacent equal-size pair whose result is 1 with mark 2 and a group
// number. A group is a confirmed chain: a maximal sequence of adjacent pairs with result 1;
// chains are numbered 1, 2, 3 in list order. pairResults holds one value per adjacent pair of
// equal size, in list order (a missing value counts as different).
void applyPairResults(FileEntries& entries, const std::vector<int>& pairResults);

// Phase 7: orders the equal-size runs so that identical files are neighbours, has the script
// compare every adjacent equal-size pair, groups the confirmed pairs and keeps only those
// entries. A stop request leaves the list empty. With a cache, pairs whose two files are
// unchanged since they were judged keep their verdict and only the others go to the script;
// the groups are the same as without it.
void findDuplicates(FileEntries& entries, JobContext& ctx, VerdictCache* cache = nullptr);

}  // namespace lanjing
