// The verdict cache: a SQLite file in the database folder that remembers, per file identity,
// the ordering's keys of its content and the comparison script's verdict on the pair it opened
// the last time it was judged. A later search trusts these only while both files of a pair
// keep the identity they had.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "finder/file_identity.h"
#include "finder/ordering.h"

namespace lanjing {

inline constexpr const char* kVerdictCacheFileName = "插件_岚镜比较缓存.sqlite";
// A damaged, foreign or locked cache file is renamed to its name with this suffix.
inline constexpr const char* kSetAsideSuffix = ".bad";
// Files not seen for this many searches are forgotten.
inline constexpr std::int64_t kForgetAfterSearches = 10;

// What the cache holds of one file.
struct RememberedFile {
    FileIdentity identity;
    ContentKeys keys;
    // The pair this file opened (it came first) and the script's verdict on it; the partner is
    // named by its filesystem, inode and change time, so a partner that changed since no
    // longer matches.
    bool paired = false;
    std::string partnerVolume;
    std::uint64_t partnerInode = 0;
    std::int64_t partnerCtimeNs = 0;
    int verdict = 0;
};

class VerdictCache {
public:
    // Opens the cache file, creating it when missing. A file that is no SQLite database, holds
    // another program's data or another layout, is damaged, or is kept locked by someone else
    // is renamed with kSetAsideSuffix and a new one is made. When even that fails, the cache
    // stays unusable: it recalls nothing and remembers nothing.
    explicit VerdictCache(std::string path);
    ~VerdictCache();
    VerdictCache(const VerdictCache&) = delete;
    VerdictCache& operator=(const VerdictCache&) = delete;

    bool usable() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }
    // Where a bad cache file was moved to by this opening; empty when none was.
    const std::string& setAsidePath() const { return setAside_; }

    // What is remembered of the file with exactly this identity; nothing when it is unknown,
    // changed, or the cache cannot be read (a damaged file is set aside then).
    std::optional<RememberedFile> recall(const FileIdentity& identity);

    // Stores one search in one transaction: the search count goes up by one, every file given
    // is written as seen in this search, and files not seen for kForgetAfterSearches searches
    // are dropped. False when nothing could be stored.
    bool remember(std::vector<RememberedFile> files);

    // Number of searches stored so far, and of files held (for tests and the benchmark).
    std::int64_t searchCount();
    std::int64_t fileCount();

private:
    enum class Check { kOk, kBad, kFailed };
    Check openFile();
    bool prepareStatements();
    void close();
    // A database error met in use: a damaged file is set aside; either way the cache stops.
    void fail(int rc);
    std::int64_t volumeId(const std::string& name, bool add);
    std::int64_t scalar(const char* sql);

    std::string path_;
    std::string setAside_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    std::map<std::string, std::int64_t> volumeIds_;
    std::map<std::int64_t, std::string> volumeNames_;
};

}  // namespace lanjing
