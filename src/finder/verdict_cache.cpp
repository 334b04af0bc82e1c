// The verdict cache file: its layout, the checks made when it is opened, reading one file's
// row by filesystem and inode, and writing a whole search in one transaction.
#include "finder/verdict_cache.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "finder/stored_keys.h"

namespace lanjing {

namespace {

// "LJVC" in the header, so that another program's database is never taken for ours.
constexpr int kApplicationId = 0x4C4A5643;
constexpr int kLayoutVersion = 2;
// How long a lock held by someone else is waited for before the file is set aside.
constexpr int kBusyWaitMs = 250;

// A file's row id is its inode times 256 plus the number of its filesystem (1 to 255): the key
// costs no index of its own. Files with a larger inode are not remembered.
constexpr int kVolumeBits = 8;
constexpr std::int64_t kVolumeSlots = std::int64_t{1} << kVolumeBits;
static_assert(kVolumeSlots == 256, "the statement that frees volume numbers takes the row id modulo 256");
constexpr std::uint64_t kLargestInode = static_cast<std::uint64_t>(INT64_MAX) >> kVolumeBits;
// Searches are numbered from 128 on (the layout starts the count at 127), so that a row's `seen` takes two bytes from the first search
// to the 32,767th: a row rewritten with the same length stays in its place instead of splitting
// its page.
constexpr std::int64_t kSearchesBefore = 127;

// Rows are written in key order, which leaves the pages of a new file full. Every value is kept
// exactly, in the form SQLite stores in the fewest bytes (it stores small integers short, and 0
// in no bytes at all): the modification time as its distance behind the change time (0 for a
// file written once); partner as the partner's version times two, plus one when the script found
// the same content. keys holds the file's ordering keys in their stored form, or, where files of
// one search share them (copies of one file do), the id of their one row in contents.
constexpr const char* kLayout =
    "CREATE TABLE volumes(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
    "INSERT INTO counters VALUES('searches', 127), ('versions', 0);"
    "CREATE TABLE files(id INTEGER PRIMARY KEY, size INTEGER NOT NULL, ctime_ns INTEGER NOT NULL,"
    " mtime_behind_ns INTEGER NOT NULL, seen INTEGER NOT NULL, version INTEGER NOT NULL, keys BLOB,"
    " partner INTEGER);"
    "CREATE TABLE contents(id INTEGER PRIMARY KEY, keys BLOB NOT NULL);";

// The difference of two times wraps around instead of overflowing, so that every pair of values
// comes back exactly.
std::int64_t minus(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

void bindKeys(sqlite3_stmt* stmt, int column, const StoredKeys& keys) {
    if (keys.length == 0) sqlite3_bind_null(stmt, column);
    else sqlite3_bind_blob(stmt, column, keys.bytes.data(), static_cast<int>(keys.length), SQLITE_TRANSIENT);
}

ContentKeys columnKeys(sqlite3_stmt* stmt, int column, std::int64_t size) {
    if (sqlite3_column_type(stmt, column) != SQLITE_BLOB) return {};
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
    return contentKeys(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)), size);
}

// The row id of a file, or -1 when it cannot have one.
std::int64_t rowId(std::int64_t volume, std::uint64_t inode) {
    if (volume <= 0 || volume >= kVolumeSlots || inode > kLargestInode) return -1;
    return static_cast<std::int64_t>(inode << kVolumeBits) | volume;
}

// Runs a statement that returns no rows; an SQLite result code.
int runToEnd(sqlite3* db, const SqliteStatement& statement) {
    if (!statement) return statement.rc();
    return sqlite3_step(statement.get()) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
}

bool damaged(int rc) { return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB; }

}  // namespace

VerdictCache::VerdictCache(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    Check check = openFile();
    if (check == Check::kBad) {
        close();
        const std::string aside = path_ + kSetAsideSuffix;
        if (std::rename(path_.c_str(), aside.c_str()) == 0) {
            setAside_ = aside;
            check = openFile();
        }
    }
    if (check != Check::kOk || !prepareStatements()) close();
}

VerdictCache::~VerdictCache() { close(); }

void VerdictCache::close() {
    find_ = SqliteStatement();
    findContent_ = SqliteStatement();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

VerdictCache::Check VerdictCache::openFile() {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        // A path that cannot be opened at all is no file to set aside.
        return Check::kFailed;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    // The cache is held for the whole job: another process that opens it meanwhile finds it locked.
    if (sqlite3_exec(db_, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=NORMAL; BEGIN IMMEDIATE", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        return Check::kBad;  // locked by someone else, or not a database
    const std::int64_t applicationId = scalar("PRAGMA application_id");
    const std::int64_t version = scalar("PRAGMA user_version");
    const std::int64_t objects = scalar("SELECT count(*) FROM sqlite_schema");
    bool ok;
    if (applicationId == 0 && version == 0 && objects == 0) {
        const std::string layout = std::string(kLayout) + "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                   "; PRAGMA user_version=" + std::to_string(kLayoutVersion) + ";";
        ok = sqlite3_exec(db_, layout.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    } else {
        ok = applicationId == kApplicationId && version == kLayoutVersion;
    }
    if (ok) ok = readVolumes() && scalar("SELECT count(*) FROM counters WHERE name IN ('searches', 'versions')") == 2;
    if (!ok || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return Check::kBad;
    return Check::kOk;
}

bool VerdictCache::prepareStatements() {
    find_ = SqliteStatement(db_, "SELECT size, ctime_ns, mtime_behind_ns, version, keys, partner FROM files WHERE id=?1");
    findContent_ = SqliteStatement(db_, "SELECT keys FROM contents WHERE id=?1");
    return find_ && findContent_;
}

int VerdictCache::readSharedKeys(std::int64_t id, std::int64_t size, ContentKeys& keys) {
    sqlite3_stmt* find = findContent_.get();
    sqlite3_bind_int64(find, 1, id);
    int rc = sqlite3_step(find);
    keys = rc == SQLITE_ROW ? columnKeys(find, 0, size) : ContentKeys{};
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
    const int resetRc = sqlite3_reset(find);
    return rc == SQLITE_OK ? SQLITE_OK : resetRc;
}

std::int64_t VerdictCache::scalar(const char* sql) {
    SqliteStatement statement(db_, sql);
    if (statement.rc() != SQLITE_OK || sqlite3_step(statement.get()) != SQLITE_ROW) return -1;
    return sqlite3_column_int64(statement.get(), 0);
}

void VerdictCache::fail(int rc) {
    close();
    if (damaged(rc)) {
        const std::string aside = path_ + kSetAsideSuffix;
        if (std::rename(path_.c_str(), aside.c_str()) == 0) setAside_ = aside;
    }
}

bool VerdictCache::readVolumes() {
    volumeIds_.clear();
    volumeNames_.clear();
    SqliteStatement volumes(db_, "SELECT id, name FROM volumes");
    int rc = volumes.rc();
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(volumes.get());
        if (rc != SQLITE_ROW) break;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(volumes.get(), 1));
        const std::string name = text ? text : "";
        volumeIds_[name] = sqlite3_column_int64(volumes.get(), 0);
        volumeNames_[sqlite3_column_int64(volumes.get(), 0)] = name;
    }
    return rc == SQLITE_DONE;
}

std::int64_t VerdictCache::volumeId(const std::string& name, bool add) {
    if (const auto found = volumeIds_.find(name); found != volumeIds_.end()) return found->second;
    if (!add) return -1;
    const std::int64_t id = freeVolumeId();
    if (id < 0) return -1;
    SqliteStatement insert(db_, "INSERT INTO volumes(id, name) VALUES(?1, ?2)");
    sqlite3_bind_int64(insert.get(), 1, id);
    sqlite3_bind_text(insert.get(), 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    if (runToEnd(db_, insert) != SQLITE_OK) return -1;
    volumeIds_[name] = id;
    volumeNames_[id] = name;
    return id;
}

std::int64_t VerdictCache::freeVolumeId() {
    for (std::int64_t id = 1; id < kVolumeSlots; ++id)
        if (!volumeNames_.contains(id)) return id;
    return -1;
}

std::optional<RememberedFile> VerdictCache::recall(const FileIdentity& identity) {
    if (!db_ || !identity.known) return std::nullopt;
    const std::int64_t id = rowId(volumeId(identity.volume, false), identity.inode);
    if (id < 0) return std::nullopt;
    sqlite3_stmt* find = find_.get();
    sqlite3_bind_int64(find, 1, id);
    const int rc = sqlite3_step(find);
    int keysRc = SQLITE_OK;
    std::optional<RememberedFile> found;
    if (rc == SQLITE_ROW && sqlite3_column_int64(find, 0) == identity.size &&
        sqlite3_column_int64(find, 1) == identity.ctimeNs &&
        sqlite3_column_int64(find, 2) == minus(identity.ctimeNs, identity.mtimeNs)) {
        RememberedFile file;
        file.identity = identity;
        file.version = sqlite3_column_int64(find, 3);
        if (sqlite3_column_type(find, 4) == SQLITE_INTEGER) {
            file.sharedKeys = sqlite3_column_int64(find, 4);
            keysRc = readSharedKeys(file.sharedKeys, identity.size, file.keys);
        } else {
            file.keys = columnKeys(find, 4, identity.size);
        }
        if (sqlite3_column_type(find, 5) == SQLITE_INTEGER) {
            const std::int64_t partner = sqlite3_column_int64(find, 5);
            file.paired = true;
            file.partnerVersion = partner >> 1;
            file.verdict = static_cast<int>(partner & 1);
        }
        found = std::move(file);
    }
    const int resetRc = sqlite3_reset(find);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        fail(resetRc);
        return std::nullopt;
    }
    if (keysRc != SQLITE_OK) {
        fail(keysRc);
        return std::nullopt;
    }
    return found;
}

bool VerdictCache::remember(std::vector<RememberedFile> files) {
    if (!db_) return false;
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE; UPDATE counters SET value=value+1 WHERE name='searches'", nullptr,
                          nullptr, nullptr);
    const std::int64_t search = rc == SQLITE_OK ? scalar("SELECT value FROM counters WHERE name='searches'") : -1;
    if (search < 0) {
        if (rc == SQLITE_OK) rc = sqlite3_errcode(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        fail(rc);
        return false;
    }
    // Every filesystem number taken: those no stored file refers to any more are freed before
    // this search hands out any.
    if (freeVolumeId() < 0) {
        rc = sqlite3_exec(db_, "DELETE FROM volumes WHERE id NOT IN (SELECT DISTINCT id % 256 FROM files)", nullptr,
                          nullptr, nullptr);
        if (rc == SQLITE_OK && !readVolumes()) rc = sqlite3_errcode(db_);
    }
    // Written in key order, so that the pages of a new file come out full.
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    order.reserve(files.size());
    for (std::size_t i = 0; i < files.size() && rc == SQLITE_OK; ++i) {
        if (!files[i].identity.known || files[i].version <= 0) continue;
        const std::int64_t id = rowId(volumeId(files[i].identity.volume, true), files[i].identity.inode);
        if (id >= 0) order.emplace_back(id, i);
    }
    std::sort(order.begin(), order.end());
    std::vector<std::int64_t> keysRows(files.size(), 0);
    if (rc == SQLITE_OK) rc = shareKeys(files, order, keysRows);
    std::int64_t lastVersion = 0;
    SqliteStatement insert(db_, "INSERT OR REPLACE INTO files VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (rc == SQLITE_OK) rc = insert.rc();
    for (std::size_t n = 0; n < order.size() && rc == SQLITE_OK; ++n) {
        const RememberedFile& file = files[order[n].second];
        sqlite3_stmt* stmt = insert.get();
        sqlite3_bind_int64(stmt, 1, order[n].first);
        sqlite3_bind_int64(stmt, 2, file.identity.size);
        sqlite3_bind_int64(stmt, 3, file.identity.ctimeNs);
        sqlite3_bind_int64(stmt, 4, minus(file.identity.ctimeNs, file.identity.mtimeNs));
        sqlite3_bind_int64(stmt, 5, search);
        sqlite3_bind_int64(stmt, 6, file.version);
        if (keysRows[order[n].second] > 0) sqlite3_bind_int64(stmt, 7, keysRows[order[n].second]);
        else bindKeys(stmt, 7, storedKeys(file.keys));
        if (file.paired && file.partnerVersion > 0 && file.partnerVersion <= INT64_MAX / 2)
            sqlite3_bind_int64(stmt, 8, file.partnerVersion * 2 + (file.verdict == 1 ? 1 : 0));
        else
            sqlite3_bind_null(stmt, 8);
        lastVersion = std::max(lastVersion, file.version);
        rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_);
        sqlite3_reset(stmt);
    }
    if (rc == SQLITE_OK) {
        SqliteStatement forget(db_, "DELETE FROM files WHERE seen <= ?1");
        sqlite3_bind_int64(forget.get(), 1, search - kForgetAfterSearches);
        rc = runToEnd(db_, forget);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db_, "DELETE FROM contents WHERE id NOT IN (SELECT keys FROM files WHERE typeof(keys)='integer')",
                          nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // Versions are never given twice: the counter keeps the highest one stored.
        SqliteStatement versions(db_, "UPDATE counters SET value=max(value, ?1) WHERE name='versions'");
        sqlite3_bind_int64(versions.get(), 1, lastVersion);
        rc = runToEnd(db_, versions);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // Volume numbers given out or freed in the rolled-back transaction are as before again.
        readVolumes();
        fail(rc);
        return false;
    }
    return true;
}

int VerdictCache::shareKeys(const std::vector<RememberedFile>& files,
                            const std::vector<std::pair<std::int64_t, std::size_t>>& order,
                            std::vector<std::int64_t>& rows) {
    std::vector<std::size_t> byKeys;
    for (const auto& [id, i] : order)
        if (files[i].keys.fingerprintKnown) byKeys.push_back(i);
    std::sort(byKeys.begin(), byKeys.end(),
              [&](std::size_t a, std::size_t b) { return storedKeys(files[a].keys) < storedKeys(files[b].keys); });
    SqliteStatement insert(db_, "INSERT INTO contents(keys) VALUES(?1)");
    if (insert.rc() != SQLITE_OK) return insert.rc();
    for (std::size_t start = 0, end = 0; start < byKeys.size(); start = end) {
        const StoredKeys keys = storedKeys(files[byKeys[start]].keys);
        end = start + 1;
        while (end < byKeys.size() && storedKeys(files[byKeys[end]].keys) == keys) ++end;
        if (end - start < 2) continue;
        // The row these files already share, where one of them had it and it still holds their keys.
        std::int64_t row = 0;
        for (std::size_t k = start; k < end && row == 0; ++k) {
            const RememberedFile& file = files[byKeys[k]];
            if (file.sharedKeys <= 0) continue;
            ContentKeys stored;
            if (const int rc = readSharedKeys(file.sharedKeys, file.identity.size, stored); rc != SQLITE_OK) return rc;
            if (storedKeys(stored) == keys) row = file.sharedKeys;
        }
        if (row == 0) {
            bindKeys(insert.get(), 1, keys);
            const int rc = sqlite3_step(insert.get());
            sqlite3_reset(insert.get());
            if (rc != SQLITE_DONE) return sqlite3_errcode(db_);
            row = sqlite3_last_insert_rowid(db_);
        }
        for (std::size_t k = start; k < end; ++k) rows[byKeys[k]] = row;
    }
    return SQLITE_OK;
}

std::int64_t VerdictCache::searchCount() {
    return db_ ? scalar("SELECT value FROM counters WHERE name='searches'") - kSearchesBefore : -1;
}

std::int64_t VerdictCache::lastVersion() {
    return db_ ? scalar("SELECT value FROM counters WHERE name='versions'") : -1;
}

std::int64_t VerdictCache::fileCount() { return db_ ? scalar("SELECT count(*) FROM files") : -1; }

}  // namespace lanjing
