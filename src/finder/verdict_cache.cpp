// The verdict cache file: its layout, the checks made when it is opened, reading one file's
// row by filesystem and inode, and writing a whole search in one transaction.
#include "finder/verdict_cache.h"

#include <cstdio>
#include <algorithm>
#include <tuple>

namespace lanjing {

namespace {

// "LJVC" in the header, so that another program's database is never taken for ours.
constexpr int kApplicationId = 0x4C4A5643;
constexpr int kLayoutVersion = 1;
// How long a lock held by someone else is waited for before the file is set aside.
constexpr int kBusyWaitMs = 250;

// Files are keyed by filesystem and inode, without a row id, so the key is stored once. Every
// value is kept exactly, in the form SQLite stores in the fewest bytes (it stores small
// integers short, and 0 in no bytes at all): the modification time as its distance behind the
// change time (0 for a file written once), the partner's filesystem only when it differs, the
// partner's change time as its distance from this file's. keys holds the 16-byte fingerprint,
// followed by the 16-byte whole hash where one says more than the fingerprint.
constexpr const char* kLayout =
    "CREATE TABLE volumes(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
    "INSERT INTO counters VALUES('searches', 0);"
    "CREATE TABLE files(volume INTEGER NOT NULL, inode INTEGER NOT NULL, size INTEGER NOT NULL,"
    " ctime_ns INTEGER NOT NULL, mtime_behind_ns INTEGER NOT NULL, seen INTEGER NOT NULL, keys BLOB,"
    " partner_volume INTEGER, partner_inode INTEGER, partner_ctime_from_own_ns INTEGER, verdict INTEGER,"
    " PRIMARY KEY(volume, inode)) WITHOUT ROWID;";

constexpr std::size_t kDigestBytes = 16;

// One prepared statement, finalized on every path.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    int rc() const { return rc_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

// Differences of two times and their sums wrap around instead of overflowing, so that every
// pair of values comes back exactly.
std::int64_t minus(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t plus(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

void putDigest(unsigned char* bytes, const ContentKeys::Digest& digest) {
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(digest.low >> (8 * i));
        bytes[8 + i] = static_cast<unsigned char>(digest.high >> (8 * i));
    }
}

ContentKeys::Digest takeDigest(const unsigned char* bytes) {
    ContentKeys::Digest digest;
    for (int i = 0; i < 8; ++i) {
        digest.low |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        digest.high |= static_cast<std::uint64_t>(bytes[8 + i]) << (8 * i);
    }
    return digest;
}

void bindKeys(sqlite3_stmt* stmt, int column, const ContentKeys& keys) {
    if (!keys.fingerprintKnown) {
        sqlite3_bind_null(stmt, column);
        return;
    }
    unsigned char bytes[2 * kDigestBytes];
    putDigest(bytes, keys.fingerprint);
    // The whole hash only where it says more than the fingerprint.
    const bool whole = keys.wholeKnown && !(keys.whole == keys.fingerprint);
    if (whole) putDigest(bytes + kDigestBytes, keys.whole);
    sqlite3_bind_blob(stmt, column, bytes, static_cast<int>(whole ? 2 * kDigestBytes : kDigestBytes), SQLITE_TRANSIENT);
}

ContentKeys columnKeys(sqlite3_stmt* stmt, int column, std::int64_t size) {
    ContentKeys keys;
    const int length = sqlite3_column_bytes(stmt, column);
    if (sqlite3_column_type(stmt, column) != SQLITE_BLOB || (length != kDigestBytes && length != 2 * kDigestBytes))
        return keys;
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
    keys.fingerprintKnown = true;
    keys.fingerprint = takeDigest(bytes);
    if (length == 2 * kDigestBytes) {
        keys.wholeKnown = true;
        keys.whole = takeDigest(bytes + kDigestBytes);
    } else if (size <= 2 * kFingerprintEdgeBytes) {
        // A file no longer than both ends together: its fingerprint covers all of it.
        keys.wholeKnown = true;
        keys.whole = keys.fingerprint;
    }
    return keys;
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
    sqlite3_finalize(find_);
    find_ = nullptr;
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

VerdictCache::Check VerdictCache::openFile() {
    volumeIds_.clear();
    volumeNames_.clear();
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
    if (ok) {
        Statement volumes(db_, "SELECT id, name FROM volumes");
        int rc = volumes.rc();
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(volumes.get());
            if (rc != SQLITE_ROW) break;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(volumes.get(), 1));
            const std::string name = text ? text : "";
            volumeIds_[name] = sqlite3_column_int64(volumes.get(), 0);
            volumeNames_[sqlite3_column_int64(volumes.get(), 0)] = name;
        }
        ok = rc == SQLITE_DONE && scalar("SELECT count(*) FROM counters WHERE name='searches'") == 1;
    }
    if (!ok || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return Check::kBad;
    return Check::kOk;
}

bool VerdictCache::prepareStatements() {
    return sqlite3_prepare_v2(db_,
                              "SELECT size, ctime_ns, mtime_behind_ns, keys, partner_volume, partner_inode,"
                              " partner_ctime_from_own_ns, verdict FROM files WHERE volume=?1 AND inode=?2",
                              -1, &find_, nullptr) == SQLITE_OK;
}

std::int64_t VerdictCache::scalar(const char* sql) {
    Statement statement(db_, sql);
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

std::int64_t VerdictCache::volumeId(const std::string& name, bool add) {
    if (const auto found = volumeIds_.find(name); found != volumeIds_.end()) return found->second;
    if (!add) return -1;
    Statement insert(db_, "INSERT INTO volumes(name) VALUES(?1)");
    sqlite3_bind_text(insert.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    if (insert.rc() != SQLITE_OK || sqlite3_step(insert.get()) != SQLITE_DONE) return -1;
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    volumeIds_[name] = id;
    volumeNames_[id] = name;
    return id;
}

std::optional<RememberedFile> VerdictCache::recall(const FileIdentity& identity) {
    if (!db_ || !identity.known) return std::nullopt;
    const std::int64_t volume = volumeId(identity.volume, false);
    if (volume < 0) return std::nullopt;
    sqlite3_bind_int64(find_, 1, volume);
    sqlite3_bind_int64(find_, 2, static_cast<sqlite3_int64>(identity.inode));
    const int rc = sqlite3_step(find_);
    std::optional<RememberedFile> found;
    if (rc == SQLITE_ROW && sqlite3_column_int64(find_, 0) == identity.size &&
        sqlite3_column_int64(find_, 1) == identity.ctimeNs &&
        sqlite3_column_int64(find_, 2) == minus(identity.ctimeNs, identity.mtimeNs)) {
        RememberedFile file;
        file.identity = identity;
        file.keys = columnKeys(find_, 3, identity.size);
        if (sqlite3_column_type(find_, 7) == SQLITE_INTEGER) {
            const auto partner = sqlite3_column_type(find_, 4) == SQLITE_NULL
                                     ? volumeNames_.find(volume)
                                     : volumeNames_.find(sqlite3_column_int64(find_, 4));
            if (partner != volumeNames_.end()) {
                file.paired = true;
                file.partnerVolume = partner->second;
                file.partnerInode = static_cast<std::uint64_t>(sqlite3_column_int64(find_, 5));
                file.partnerCtimeNs = plus(identity.ctimeNs, sqlite3_column_int64(find_, 6));
                file.verdict = static_cast<int>(sqlite3_column_int64(find_, 7));
            }
        }
        found = std::move(file);
    }
    const int resetRc = sqlite3_reset(find_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(resetRc);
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
    // Written in key order, so that the pages of a new file come out full.
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    order.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::int64_t volume = volumeId(files[i].identity.volume, true);
        if (volume >= 0 && files[i].identity.known) order.emplace_back(volume, i);
    }
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        return std::tie(a.first, files[a.second].identity.inode) < std::tie(b.first, files[b.second].identity.inode);
    });
    Statement insert(db_, "INSERT OR REPLACE INTO files VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    rc = insert.rc();
    for (std::size_t n = 0; n < order.size() && rc == SQLITE_OK; ++n) {
        const RememberedFile& file = files[order[n].second];
        const std::int64_t volume = order[n].first;
        sqlite3_stmt* stmt = insert.get();
        sqlite3_bind_int64(stmt, 1, volume);
        sqlite3_bind_int64(stmt, 2, static_cast<sqlite3_int64>(file.identity.inode));
        sqlite3_bind_int64(stmt, 3, file.identity.size);
        sqlite3_bind_int64(stmt, 4, file.identity.ctimeNs);
        sqlite3_bind_int64(stmt, 5, minus(file.identity.ctimeNs, file.identity.mtimeNs));
        sqlite3_bind_int64(stmt, 6, search);
        bindKeys(stmt, 7, file.keys);
        const std::int64_t partner = file.paired ? volumeId(file.partnerVolume, true) : -1;
        if (partner >= 0) {
            if (partner == volume) sqlite3_bind_null(stmt, 8);
            else sqlite3_bind_int64(stmt, 8, partner);
            sqlite3_bind_int64(stmt, 9, static_cast<sqlite3_int64>(file.partnerInode));
            sqlite3_bind_int64(stmt, 10, minus(file.partnerCtimeNs, file.identity.ctimeNs));
            sqlite3_bind_int64(stmt, 11, file.verdict);
        } else {
            for (int column = 8; column <= 11; ++column) sqlite3_bind_null(stmt, column);
        }
        rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_);
        sqlite3_reset(stmt);
    }
    if (rc == SQLITE_OK) {
        Statement forget(db_, "DELETE FROM files WHERE seen <= ?1");
        sqlite3_bind_int64(forget.get(), 1, search - kForgetAfterSearches);
        rc = forget.rc() == SQLITE_OK && sqlite3_step(forget.get()) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // Volume ids given out in the rolled-back transaction are gone again.
        volumeIds_.clear();
        volumeNames_.clear();
        fail(rc);
        return false;
    }
    return true;
}

std::int64_t VerdictCache::searchCount() {
    return db_ ? scalar("SELECT value FROM counters WHERE name='searches'") : -1;
}

std::int64_t VerdictCache::fileCount() { return db_ ? scalar("SELECT count(*) FROM files") : -1; }

}  // namespace lanjing
