// The order of files inside each run of equal size: files with identical content are put next
// to each other, so that comparing neighbours finds every duplicate. Only the order changes;
// equality is still decided by the comparison script.
#pragma once

#include <cstdint>
#include <stop_token>

#include "job/file_entry.h"

namespace lanjing {

// Bytes hashed from each end of a file for its fingerprint.
inline constexpr std::int64_t kFingerprintEdgeBytes = 64 * 1024;

struct OrderingStats {
    std::int64_t bytesRead = 0;
    std::int64_t filesFingerprinted = 0;  // head and tail read
    std::int64_t filesHashedWhole = 0;    // whole content read as well
};

// Reorders every run of three or more adjacent entries of one size: each file gets a
// fingerprint (XXH3 of its first and last 64 KiB), and files whose fingerprint three or more
// of the run share also get a hash of their whole content. Files with equal keys are gathered
// at the place of the first of them; otherwise the order is kept. A file that cannot be read
// keeps a key of its own. Runs of two are left as they are (they form one pair anyway).
// The files are read on two threads. Returns early, leaving the order as it was, when a stop
// is requested.
OrderingStats orderEqualSizeRuns(FileEntries& entries, std::stop_token stop);

}  // namespace lanjing
