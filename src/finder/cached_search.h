// One search's use of the verdict cache: every candidate's identity is taken before any file is
// read, what the cache remembers of it is looked up, and what the search learns (ordering keys,
// verdicts) is written back at the end. Without a usable cache it knows nothing and keeps nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "finder/file_identity.h"
#include "finder/ordering.h"
#include "finder/verdict_cache.h"
#include "job/file_entry.h"

namespace lanjing {

class CachedSearch {
public:
    // entries in the order they come to the ordering; every index below is a position in it.
    // startNs: when the search began on the file clock (now when negative).
    CachedSearch(VerdictCache* cache, const FileEntries& entries, std::int64_t startNs = -1);

    // The ordering keys, one per entry: those remembered, to be completed by the ordering.
    // nullptr without a usable cache.
    std::vector<ContentKeys>* keys() { return cache_ ? &keys_ : nullptr; }

    // The remembered verdict on the pair of entries first and second (either order), when both
    // files still have the identity they had when it was judged.
    std::optional<int> verdict(std::size_t first, std::size_t second) const;

    // The verdict this search holds on the pair (first came first in the list).
    void learn(std::size_t first, std::size_t second, int verdict);

    // Writes what is known of every entry into the cache as one search.
    void store();

    // Pairs answered from the cache so far.
    std::size_t recalled() const { return recalled_; }

private:
    // Remembered only when its change time lies before the clock tick the search started in,
    // so that a later write in the same tick cannot leave the change time as it was.
    bool settled(const FileIdentity& identity) const;

    VerdictCache* cache_ = nullptr;
    std::int64_t startNs_ = 0;
    std::vector<FileIdentity> identities_;
    std::vector<std::optional<RememberedFile>> remembered_;
    std::vector<ContentKeys> keys_;
    // The pair each entry opened in this search, where the script (or the cache) judged it.
    struct LearnedPair {
        std::size_t second = 0;
        int verdict = 0;
    };
    std::vector<std::optional<LearnedPair>> learned_;
    mutable std::size_t recalled_ = 0;
};

}  // namespace lanjing
