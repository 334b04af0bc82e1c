// The verdict cache in one search: identities first, then lookups; verdicts reused only for
// pairs whose two files are both unchanged; at the end one write of the whole search.
#include "finder/cached_search.h"

#include <time.h>

namespace lanjing {

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;

// The clock that file times are taken from: the kernel stamps inodes with the coarse clock.
std::int64_t coarseNowNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

// The verdict remembered with file on the pair it opened, when that pair was with partner as it is now.
std::optional<int> verdictWith(const RememberedFile& file, const RememberedFile& partner) {
    if (!file.paired || file.partnerVersion != partner.version) return std::nullopt;
    return file.verdict;
}

}  // namespace

CachedSearch::CachedSearch(VerdictCache* cache, const FileEntries& entries, std::int64_t startNs)
    : cache_(cache && cache->usable() ? cache : nullptr) {
    if (!cache_) return;
    startNs_ = startNs >= 0 ? startNs : coarseNowNs();
    VolumeNames volumes;
    identities_.reserve(entries.size());
    remembered_.reserve(entries.size());
    keys_.reserve(entries.size());
    learned_.resize(entries.size());
    for (const FileEntry& entry : entries) {
        identities_.push_back(identifyFile(entry.path, volumes));
        remembered_.push_back(cache_->recall(identities_.back()));
        keys_.push_back(remembered_.back() ? remembered_.back()->keys : ContentKeys{});
    }
}

bool CachedSearch::settled(const FileIdentity& identity) const {
    if (!identity.known) return false;
    // A change time of whole seconds comes from a filesystem that keeps no finer time: the
    // second (or two) it names must be over before the search began.
    const std::int64_t granularity = identity.ctimeNs % kNsPerSecond == 0 ? 2 * kNsPerSecond : 1;
    return identity.ctimeNs + granularity <= startNs_;
}

std::optional<int> CachedSearch::verdict(std::size_t first, std::size_t second) const {
    if (!cache_) return std::nullopt;
    const auto& a = remembered_[first];
    const auto& b = remembered_[second];
    if (!a || !b) return std::nullopt;
    std::optional<int> found = verdictWith(*a, *b);
    if (!found) found = verdictWith(*b, *a);
    if (found) ++recalled_;
    return found;
}

void CachedSearch::learn(std::size_t first, std::size_t second, int verdict) {
    if (!cache_ || !settled(identities_[first]) || !settled(identities_[second])) return;
    learned_[first] = LearnedPair{second, verdict};
}

void CachedSearch::store() {
    if (!cache_) return;
    std::int64_t nextVersion = cache_->lastVersion();
    if (nextVersion < 0) return;
    // A file unchanged since it was stored keeps its version; every other file gets a new one.
    std::vector<std::int64_t> versions(identities_.size(), 0);
    for (std::size_t i = 0; i < identities_.size(); ++i)
        if (settled(identities_[i])) versions[i] = remembered_[i] ? remembered_[i]->version : ++nextVersion;
    std::vector<RememberedFile> files;
    files.reserve(identities_.size());
    for (std::size_t i = 0; i < identities_.size(); ++i) {
        if (versions[i] == 0) continue;
        // A pair not judged in this search stays as it was remembered.
        RememberedFile file = remembered_[i] ? std::move(*remembered_[i]) : RememberedFile{};
        file.identity = identities_[i];
        file.keys = keys_[i];
        file.version = versions[i];
        if (const auto& pair = learned_[i]; pair && versions[pair->second] != 0) {
            file.paired = true;
            file.partnerVersion = versions[pair->second];
            file.verdict = pair->verdict;
        }
        files.push_back(std::move(file));
    }
    cache_->remember(std::move(files));
}

}  // namespace lanjing
