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
#include <utility>
#include <vector>

#include "finder/file_identity.h"
#include "finder/ordering.h"
#include "platform/sqlite_statement.h"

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
    // Names this identity of the file: given once, when the identity is first stored, kept while
    // the file keeps it, and never given again, also after the file is forgotten. A file that
    // changes is stored with a new version.
    std::int64_t version = 0;
    // The pair this file opened (it came first) and the script's verdict on it (1: the same
    // content). The partner is named by its version, so a partner that changed since no longer
    // matches.
    bool paired = false;
    std::int64_t partnerVersion = 0;
    int verdict = 0;
    // The cache's own: where it keeps keys that several files share (0 when they are kept with
    // the file). A file passed back to remember keeps it, so that the row can be used again.
    std::int64_t sharedKeys = 0;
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

    // The highest version given so far (0 in a new cache; -1 when the cache cannot be read).
    // A search numbers the files it stores for the first time from the one after it.
    std::int64_t lastVersion();

    // Stores one search in one transaction: the search count goes up by one, every file given
    // (each with its version) is written as seen in this search, and files not seen for
    // kForgetAfterSearches searches are dropped. A file whose inode or filesystem cannot be
    // numbered in the cache is left out. False when nothing could be stored.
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
    // Reads the filesystems' names and numbers from the file.
    bool readVolumes();
    std::int64_t volumeId(const std::string& name, bool add);
    // The smallest volume number no name holds; -1 when every number is taken (remember then
    // frees those of volumes no stored file refers to any more).
    std::int64_t freeVolumeId();
    // The keys kept in row id of contents, for a file of the given size; an SQLite result code.
    int readSharedKeys(std::int64_t id, std::int64_t size, ContentKeys& keys);
    // Gives every group of files (order: row id and index in files) whose keys are equal one
    // row of contents, the one they already share where it still fits; rows receives, per index
    // in files, the row or 0. An SQLite result code.
    int shareKeys(const std::vector<RememberedFile>& files, const std::vector<std::pair<std::int64_t, std::size_t>>& order,
                  std::vector<std::int64_t>& rows);
    std::int64_t scalar(const char* sql);

    std::string path_;
    std::string setAside_;
    sqlite3* db_ = nullptr;
    SqliteStatement find_;
    SqliteStatement findContent_;
    std::map<std::string, std::int64_t> volumeIds_;
    std::map<std::int64_t, std::string> volumeNames_;
};

}  // namespace lanjing
