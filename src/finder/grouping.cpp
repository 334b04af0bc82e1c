// Duplicate grouping: the pair results of the comparison script turn into numbered groups of
// confirmed chains.
#include "finder/grouping.h"

#include <optional>
#include <string>

#include "finder/cached_search.h"
#include "finder/candidates.h"
#include "finder/comparison_script.h"
#include "finder/ordering.h"

namespace lanjing {

void applyPairResults(FileEntries& entries, const std::vector<int>& pairResults) {
    int groupCounter = 0;
    std::size_t pair = 0;
    bool chainOpen = false;  // the pair before this one was equal in size and confirmed
    for (std::size_t k = 0; k + 1 < entries.size(); ++k) {
        if (entries[k].size != entries[k + 1].size) {
            chainOpen = false;
            continue;
        }
        const bool confirmed = pair < pairResults.size() && pairResults[pair] == 1;
        ++pair;
        if (!confirmed) {
            chainOpen = false;
            continue;
        }
        if (!chainOpen) ++groupCounter;
        chainOpen = true;
        for (FileEntry* entry : {&entries[k], &entries[k + 1]}) {
            entry->mark = 2;
            entry->group = std::to_string(groupCounter);
        }
    }
}

void findDuplicates(FileEntries& entries, JobContext& ctx, VerdictCache* cache) {
    ctx.progress.phase = kComparingContent;
    CachedSearch search(cache, entries);
    std::vector<std::size_t> origin;
    orderEqualSizeRuns(entries, ctx.stop, search.keys(), &origin);
    if (ctx.stopRequested()) {
        entries.clear();
        return;
    }
    // Every adjacent pair of equal size, in list order: answered from the cache where both files
    // are unchanged, by the script otherwise.
    struct Pair {
        std::size_t first;  // position in the list; the second file follows it
        std::optional<int> verdict;
    };
    std::vector<Pair> pairs;
    std::vector<std::string> pairPaths;
    for (std::size_t k = 0; k + 1 < entries.size(); ++k) {
        if (entries[k].size != entries[k + 1].size) continue;
        pairs.push_back({k, search.verdict(origin[k], origin[k + 1])});
        if (!pairs.back().verdict) {
            pairPaths.push_back(entries[k].path);
            pairPaths.push_back(entries[k + 1].path);
        }
    }
    std::optional<std::vector<int>> judged;
    if (!pairPaths.empty()) {
        judged = judgePairs(pairPaths, ctx);
        if (ctx.stopRequested()) {
            entries.clear();
            return;
        }
    }
    std::vector<int> pairResults;
    pairResults.reserve(pairs.size());
    std::size_t next = 0;
    for (Pair& pair : pairs) {
        if (!pair.verdict && judged) pair.verdict = (*judged)[next++];
        // A pair the script did not answer for counts as different and is not remembered.
        pairResults.push_back(pair.verdict.value_or(0));
        if (pair.verdict) search.learn(origin[pair.first], origin[pair.first + 1], *pair.verdict);
    }
    search.store();
    applyPairResults(entries, pairResults);
    keepMarked(entries, 2);
}

}  // namespace lanjing
