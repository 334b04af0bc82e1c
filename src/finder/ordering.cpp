// Fingerprint ordering of equal-size runs: XXH3 of both ends of each file, a whole-content
// XXH3 only where a fingerprint is shared by three or more files of the run. The files of all
// runs are read on two threads, and each run is reordered once every key is known.
#include "finder/ordering.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace lanjing {

namespace {

constexpr std::size_t kChunkBytes = 1024 * 1024;

struct Hash128 {
    XXH128_hash_t value{0, 0};
    bool operator==(const Hash128& other) const { return XXH128_isEqual(value, other.value) != 0; }
};

struct Hash128Hasher {
    std::size_t operator()(const Hash128& hash) const { return static_cast<std::size_t>(hash.value.low64); }
};

// A file opened for hashing; regular files only, so a FIFO put in its place never blocks us.
class HashedFile {
public:
    explicit HashedFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat info {};
        if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        size_ = info.st_size;
    }
    ~HashedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    HashedFile(const HashedFile&) = delete;
    HashedFile& operator=(const HashedFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::int64_t size() const { return size_; }
    // The whole file is about to be read from start to end.
    void adviseSequential() const { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

    // Feeds length bytes from offset into the state; false on a read error or a short file.
    bool feed(XXH3_state_t* state, std::int64_t offset, std::int64_t length, std::vector<char>& buffer,
              OrderingStats& stats, const std::stop_token& stop) {
        while (length > 0) {
            if (stop.stop_requested()) return false;
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(length, buffer.size()));
            const ssize_t got = ::pread(fd_, buffer.data(), want, offset);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            stats.bytesRead += got;
            XXH3_128bits_update(state, buffer.data(), static_cast<std::size_t>(got));
            offset += got;
            length -= got;
        }
        return true;
    }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

// What files are gathered by: the fingerprint, and the whole-content hash where one was taken.
struct GroupKey {
    Hash128 fingerprint;
    Hash128 whole;
    bool wholeKnown = false;
    bool operator==(const GroupKey&) const = default;
};

struct GroupKeyHasher {
    std::size_t operator()(const GroupKey& key) const {
        return static_cast<std::size_t>(key.fingerprint.value.low64 ^ (key.whole.value.low64 * 31) ^ key.wholeKnown);
    }
};

struct FileKey {
    bool readable = false;
    bool wholeKnown = false;  // the fingerprint already covers every byte
    Hash128 fingerprint;
    Hash128 whole;
};

// Reads and hashes files for one thread, counting what it read.
class FileHasher {
public:
    explicit FileHasher(const std::stop_token& stop)
        : stop_(stop), state_(XXH3_createState()), buffer_(kChunkBytes) {}
    ~FileHasher() { XXH3_freeState(state_); }
    FileHasher(const FileHasher&) = delete;
    FileHasher& operator=(const FileHasher&) = delete;

    const OrderingStats& stats() const { return stats_; }

    // The first and last 64 KiB (the whole file when it is no longer than both together).
    FileKey fingerprint(const std::string& path) {
        FileKey key;
        HashedFile file(path);
        if (!file.ok()) return key;
        const std::int64_t size = file.size();
        XXH3_128bits_reset(state_);
        XXH3_128bits_update(state_, &size, sizeof size);
        bool ok;
        if (size <= 2 * kFingerprintEdgeBytes) {
            ok = file.feed(state_, 0, size, buffer_, stats_, stop_);
            key.wholeKnown = true;
        } else {
            ok = file.feed(state_, 0, kFingerprintEdgeBytes, buffer_, stats_, stop_) &&
                 file.feed(state_, size - kFingerprintEdgeBytes, kFingerprintEdgeBytes, buffer_, stats_, stop_);
        }
        if (!ok) return FileKey{};
        ++stats_.filesFingerprinted;
        key.readable = true;
        key.fingerprint.value = XXH3_128bits_digest(state_);
        if (key.wholeKnown) key.whole = key.fingerprint;
        return key;
    }

    // The whole content; false when the file could not be read to its end.
    bool hashWhole(const std::string& path, FileKey& key) {
        HashedFile file(path);
        if (!file.ok()) return false;
        file.adviseSequential();
        const std::int64_t size = file.size();
        XXH3_128bits_reset(state_);
        XXH3_128bits_update(state_, &size, sizeof size);
        if (!file.feed(state_, 0, size, buffer_, stats_, stop_)) return false;
        ++stats_.filesHashedWhole;
        key.whole.value = XXH3_128bits_digest(state_);
        key.wholeKnown = true;
        return true;
    }

private:
    const std::stop_token& stop_;
    OrderingStats stats_;
    XXH3_state_t* state_;
    std::vector<char> buffer_;
};

// Runs work(item, hasher) for every item in [0, count), the calling thread and one helper
// taking the next item in turn, each with its own hasher; adds what they read to stats.
template <class Work>
void forEachOnTwoThreads(std::size_t count, const std::stop_token& stop, OrderingStats& stats, const Work& work) {
    if (count == 0) return;
    std::atomic<std::size_t> next{0};
    const auto drain = [&](FileHasher& hasher) {
        for (std::size_t item = next++; item < count && !stop.stop_requested(); item = next++) work(item, hasher);
    };
    FileHasher own(stop);
    FileHasher other(stop);
    {
        std::jthread helper;
        if (count > 1) helper = std::jthread([&] { drain(other); });
        drain(own);
    }
    for (const FileHasher* hasher : {&own, &other}) {
        stats.bytesRead += hasher->stats().bytesRead;
        stats.filesFingerprinted += hasher->stats().filesFingerprinted;
        stats.filesHashedWhole += hasher->stats().filesHashedWhole;
    }
}

// Gathers the files of the run [begin, end) whose keys are equal at the place of the first of
// them; unreadable files stay alone, and otherwise the order is kept. origin moves with them.
void gatherEqualKeys(FileEntries& entries, std::vector<std::size_t>& origin, std::size_t begin, std::size_t end,
                     const FileKey* keys) {
    const std::size_t count = end - begin;
    std::vector<std::vector<std::size_t>> groups;
    std::unordered_map<GroupKey, std::size_t, GroupKeyHasher> groupOfKey;
    for (std::size_t i = 0; i < count; ++i) {
        if (!keys[i].readable) {
            groups.push_back({i});
            continue;
        }
        const GroupKey groupKey{keys[i].fingerprint, keys[i].wholeKnown ? keys[i].whole : Hash128{}, keys[i].wholeKnown};
        const auto [place, added] = groupOfKey.try_emplace(groupKey, groups.size());
        if (added) groups.emplace_back();
        groups[place->second].push_back(i);
    }
    FileEntries ordered;
    std::vector<std::size_t> orderedOrigin;
    ordered.reserve(count);
    orderedOrigin.reserve(count);
    for (const auto& group : groups) {
        for (const std::size_t i : group) {
            ordered.push_back(std::move(entries[begin + i]));
            orderedOrigin.push_back(origin[begin + i]);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        entries[begin + i] = std::move(ordered[i]);
        origin[begin + i] = orderedOrigin[i];
    }
}

ContentKeys::Digest toDigest(const Hash128& hash) { return {hash.value.low64, hash.value.high64}; }
Hash128 toHash(const ContentKeys::Digest& digest) { return Hash128{{digest.low, digest.high}}; }

// A file's keys as the caller keeps them, and back.
FileKey fromContentKeys(const ContentKeys& known) {
    FileKey key;
    key.readable = known.fingerprintKnown;
    key.wholeKnown = known.fingerprintKnown && known.wholeKnown;
    key.fingerprint = toHash(known.fingerprint);
    key.whole = toHash(known.whole);
    return key;
}

ContentKeys toContentKeys(const FileKey& key) {
    ContentKeys known;
    known.fingerprintKnown = key.readable;
    known.wholeKnown = key.readable && key.wholeKnown;
    if (known.fingerprintKnown) known.fingerprint = toDigest(key.fingerprint);
    if (known.wholeKnown) known.whole = toDigest(key.whole);
    return known;
}

}  // namespace

OrderingStats orderEqualSizeRuns(FileEntries& entries, std::stop_token stop, std::vector<ContentKeys>* known,
                                 std::vector<std::size_t>* origin) {
    OrderingStats stats;
    std::vector<std::size_t> ownOrigin;
    std::vector<std::size_t>& positions = origin ? *origin : ownOrigin;
    positions.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) positions[i] = i;
    // The runs of three or more; their files get keys numbered one after another across all
    // runs, and entryOfKey tells each key's entry.
    struct Run {
        std::size_t begin;
        std::size_t end;
        std::size_t firstKey;
    };
    std::vector<Run> runs;
    std::vector<std::size_t> entryOfKey;
    for (std::size_t begin = 0, end = 0; begin < entries.size(); begin = end) {
        end = begin + 1;
        while (end < entries.size() && entries[end].size == entries[begin].size) ++end;
        if (end - begin < 3) continue;
        runs.push_back({begin, end, entryOfKey.size()});
        for (std::size_t i = begin; i < end; ++i) entryOfKey.push_back(i);
    }
    if (runs.empty() || stop.stop_requested()) return stats;

    // Every file's fingerprint first, then the whole content of the files whose fingerprint
    // three or more of their run share, largest first so that both threads end together.
    std::vector<FileKey> keys(entryOfKey.size());
    std::vector<std::size_t> unknownKeys;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (known && (*known)[entryOfKey[k]].fingerprintKnown) keys[k] = fromContentKeys((*known)[entryOfKey[k]]);
        else unknownKeys.push_back(k);
    }
    forEachOnTwoThreads(unknownKeys.size(), stop, stats, [&](std::size_t item, FileHasher& hasher) {
        const std::size_t k = unknownKeys[item];
        keys[k] = hasher.fingerprint(entries[entryOfKey[k]].path);
    });
    if (stop.stop_requested()) return stats;
    std::vector<std::size_t> wholeKeys;
    for (const Run& run : runs) {
        std::unordered_map<Hash128, int, Hash128Hasher> fingerprintUses;
        const std::size_t endKey = run.firstKey + (run.end - run.begin);
        for (std::size_t k = run.firstKey; k < endKey; ++k)
            if (keys[k].readable) ++fingerprintUses[keys[k].fingerprint];
        for (std::size_t k = run.firstKey; k < endKey; ++k)
            if (keys[k].readable && !keys[k].wholeKnown && fingerprintUses[keys[k].fingerprint] >= 3)
                wholeKeys.push_back(k);
    }
    std::stable_sort(wholeKeys.begin(), wholeKeys.end(), [&](std::size_t a, std::size_t b) {
        return entries[entryOfKey[a]].size > entries[entryOfKey[b]].size;
    });
    forEachOnTwoThreads(wholeKeys.size(), stop, stats, [&](std::size_t item, FileHasher& hasher) {
        const std::size_t k = wholeKeys[item];
        if (!hasher.hashWhole(entries[entryOfKey[k]].path, keys[k])) keys[k].readable = false;
    });
    if (stop.stop_requested()) return stats;

    if (known)
        for (std::size_t k = 0; k < keys.size(); ++k) (*known)[entryOfKey[k]] = toContentKeys(keys[k]);
    for (const Run& run : runs) gatherEqualKeys(entries, positions, run.begin, run.end, keys.data() + run.firstKey);
    return stats;
}

}  // namespace lanjing
