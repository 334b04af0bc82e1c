// Duplicate grouping: the pair results of the comparison script turn into numbered groups of
// confirmed chains.
#include "finder/grouping.h"

#include <string>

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

void findDuplicates(FileEntries& entries, JobContext& ctx) {
    ctx.progress.phase = kComparingContent;
    orderEqualSizeRuns(entries, ctx.stop);
    if (ctx.stopRequested()) {
        entries.clear();
        return;
    }
    const std::vector<int> pairResults = compareEqualSizePairs(entries, ctx);
    if (ctx.stopRequested()) {
        entries.clear();
        return;
    }
    applyPairResults(entries, pairResults);
    keepMarked(entries, 2);
}

}  // namespace lanjing
