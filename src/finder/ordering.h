// The order of files inside each run of equal size: files with identical content are put next
// to each other, so that comparing neighbours finds every duplicate. Only the order changes;
// equality is still decided by the comparison script.
#pragma once

#include <cstdint>
#include <stop_token>
#include <vector>

#include "job/file_entry.h"

namespace lanjing {

// Bytes hashed from each end of a file for its fingerprint.
inline constexpr std::int64_t kFingerprintEdgeBytes = 64 * 1024;

struct OrderingStats {
    std::int64_t bytesRead = 0;
    std::int64_t filesFingerprinted = 0;  // head and tail read
    std::int64_t filesHashedWhole = 0;    // whole content read as well
};

// What the ordering knows of one file's content: its fingerprint and, where one was taken, the
// hash of its whole content (for a file no longer than both ends together the fingerprint
// already covers every byte, and both are known at once).
struct ContentKeys {
    struct Digest {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        bool operator==(const Digest&) const = default;
    };
    bool fingerprintKnown = false;
    bool wholeKnown = false;
    Digest fingerprint;
    Digest whole;
};

// Reorders every run of three or more adjacent entries of one size: each file gets a
// fingerprint (XXH3 of its first and last 64 KiB), and files whose fingerprint three or more
// of the run share also get a hash of their whole content. Files with equal keys are gathered
// at the place of the first of them; otherwise the order is kept. A file that cannot be read
// keeps a key of its own. Runs of two are left as they are (they form one pair anyway).
// The files are read on two threads. Returns early, leaving the order as it was, when a stop
// is requested.
//
// keys, when given, holds one ContentKeys per entry in the order the entries are given: keys
// known there are used instead of reading the file, and keys taken are put there. origin, when
// given, receives for every position after the reordering the position its entry had before.
OrderingStats orderEqualSizeRuns(FileEntries& entries, std::stop_token stop,
                                 std::vector<ContentKeys>* keys = nullptr,
                                 std::vector<std::size_t>* origin = nullptr);

}  // namespace lanjing
