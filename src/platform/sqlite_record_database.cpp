// The record store on SQLite 3: opening and checking files, the write transaction held from open
// to close, the cursor over the rows, and the sorted copy renamed over its target.
#include "platform/sqlite_record_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "platform/paths.h"
#include "platform/sqlite_statement.h"

namespace lanjing {

namespace {

inline constexpr const char* kTable = "records";
// Pages kept in memory while a sorted copy is written; more of them only delays the writing.
inline constexpr const char* kCopyCacheSize = "PRAGMA cache_size=-2048";

// Why the last call on this connection failed: the system's own words when an operation of the
// system failed (a full disk, a file too large, an input/output error), else SQLite's.
std::string errorText(sqlite3* db) {
    if (!db) return std::strerror(ENOMEM);
    const int code = sqlite3_errcode(db) & 0xff;
    // SQLite reports a full disk (ENOSPC) as SQLITE_FULL without keeping the system's number.
    if (code == SQLITE_FULL) return std::strerror(ENOSPC);
    const int systemError = sqlite3_system_errno(db);
    if (systemError != 0 && (code == SQLITE_IOERR || code == SQLITE_CANTOPEN))
        return std::strerror(systemError);
    return sqlite3_errmsg(db);
}

// Lets a long SQLite statement (the ORDER BY of a sort, the copy) end early on a stop request.
class StopCheck {
public:
    StopCheck(sqlite3* db, const std::stop_token& stop) : db_(db), stop_(stop) {
        if (stop_.stop_possible()) sqlite3_progress_handler(db_, 1000, &StopCheck::check, &stop_);
    }
    ~StopCheck() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    StopCheck(const StopCheck&) = delete;
    StopCheck& operator=(const StopCheck&) = delete;

private:
    static int check(void* stop) { return static_cast<std::stop_token*>(stop)->stop_requested() ? 1 : 0; }
    sqlite3* db_;
    std::stop_token stop_;
};

// Owns a connection; closes it when dropped (an open transaction is rolled back then).
class Connection {
public:
    Connection() = default;
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing file (never creates one), with the safety settings for foreign files.
    bool open(const std::string& path) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) return false;
        // A file made elsewhere may carry triggers or views: keep them from reaching anything
        // beyond the file, and refuse writes that could damage it.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        return exec("PRAGMA cache_size=-16384");
    }
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    bool exec(const std::string& sql) { return exec(sql.c_str()); }
    // Closes now; false when SQLite could not finish (the file may then be incomplete).
    bool close() {
        const int rc = sqlite3_close(db_);
        if (rc != SQLITE_OK) return false;
        db_ = nullptr;
        return true;
    }
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

std::string quoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted.push_back(c);
        if (c == '"') quoted.push_back('"');
    }
    quoted.push_back('"');
    return quoted;
}

bool containsWord(const std::string& upper, const char* word) { return upper.find(word) != std::string::npos; }

// SQLite's column affinity rules: integer, real and numeric columns read as integers, text and
// blob (or untyped) columns as text.
bool isIntegerColumn(const std::string& declaredType) {
    std::string upper;
    for (char c : declaredType) upper.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
    if (containsWord(upper, "INT")) return true;
    if (containsWord(upper, "CHAR") || containsWord(upper, "CLOB") || containsWord(upper, "TEXT")) return false;
    if (upper.empty() || containsWord(upper, "BLOB")) return false;
    return true;
}

// The canonical form of a path that may not exist yet: its resolved parent plus its name.
std::string canonicalPath(const std::string& file) {
    if (file.empty()) return std::string();
    if (char* resolved = ::realpath(file.c_str(), nullptr)) {
        std::string result(resolved);
        std::free(resolved);
        return result;
    }
    const std::size_t slash = file.rfind('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
    if (name.empty() || name == "." || name == "..") return std::string();
    char* resolved = ::realpath(parent.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string result(resolved);
    std::free(resolved);
    return ensureTrailingSeparator(std::move(result)) + name;
}

std::string parentOf(const std::string& canonical) {
    const std::size_t slash = canonical.rfind('/');
    return slash == 0 ? "/" : canonical.substr(0, slash);
}

void syncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A journal or write-ahead log left beside a file by a process that died belongs to the old
// content. Let SQLite roll it into the old file (it does so on the first read) and remove what is
// left, so that it is never paired with the file that replaces it. False when another process is
// still in the middle of writing the old file.
bool settleLeftovers(const std::string& target) {
    const std::string journal = target + "-journal";
    const std::string wal = target + "-wal";
    if (!pathExists(journal) && !pathExists(wal)) return true;
    {
        Connection old;
        if (old.open(target)) {
            const int rc = sqlite3_exec(old.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
            if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return false;
        }
    }
    ::unlink(journal.c_str());
    ::unlink(wal.c_str());
    ::unlink((target + "-shm").c_str());
    return true;
}

struct Column {
    std::string name;
    std::string declaredType;
    bool integer = false;
};

std::string columnList(const std::vector<Column>& columns, std::size_t count) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) list += ", ";
        list += quoteIdentifier(columns[i].name);
    }
    return list;
}

std::string createTableSql(const std::vector<Column>& columns) {
    std::string sql = std::string("CREATE TABLE ") + kTable + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ", ";
        sql += quoteIdentifier(columns[i].name);
        if (!columns[i].declaredType.empty()) sql += " " + columns[i].declaredType;
    }
    return sql + ")";
}

// The prefix of the new files written beside target: "." + its name + ".".
std::string newFilePrefix(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    return "." + target.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
}

// Writes a new database file beside target (same folder, so the rename is atomic), lets fill add
// its rows inside one transaction, and renames it over target only when everything was written
// and synced. On any failure target is untouched, the new file is removed and error says why.
template <typename Fill>
bool replaceWithNewDatabase(const std::string& target, const std::vector<Column>& columns, Fill fill,
                            std::string& error) {
    std::string temp = parentOf(target) + "/" + newFilePrefix(target) + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    bool ok = false;
    {
        Connection db;
        ok = db.open(temp) && db.exec("PRAGMA journal_mode=OFF") && db.exec(kCopyCacheSize) &&
             db.exec(createTableSql(columns)) && db.exec("BEGIN") && fill(db.get(), error) && db.exec("COMMIT");
        if (!ok && error.empty()) error = errorText(db.get());
        if (ok && !db.close()) {
            ok = false;
            error = errorText(db.get());
        }
    }
    if (ok && !settleLeftovers(target)) {
        ok = false;
        error = std::strerror(EBUSY);
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        ::unlink((temp + "-journal").c_str());
        return false;
    }
    syncDirectory(parentOf(target));
    return true;
}

}  // namespace

// One open database file: its connection (inside the transaction begun at open), its columns, its
// prepared statements, the current record and the marks.
struct SqliteRecordDatabase::OpenFile {
    std::string path;  // canonical
    Connection db;
    std::vector<Column> columns;
    SqliteStatement firstRow;
    SqliteStatement nextRow;
    SqliteStatement insert;  // only when the table has at least two columns
    SqliteStatement count;
    SqliteStatement removeRow;

    // Set when a write failed and SQLite rolled back the transaction begun at open (it does so
    // on a full disk): every later change would be committed on its own, so none is taken.
    std::string lostTransaction;

    bool hasCurrent = false;
    std::int64_t currentRowid = 0;
    std::vector<FieldValue> currentRow;
    std::unordered_set<std::int64_t> marks;

    bool prepare() {
        const std::string all = columnList(columns, columns.size());
        const std::string table = kTable;
        firstRow = SqliteStatement(db.get(), "SELECT rowid, " + all + " FROM " + table + " ORDER BY rowid LIMIT 1");
        nextRow = SqliteStatement(db.get(),
                            "SELECT rowid, " + all + " FROM " + table + " WHERE rowid > ?1 ORDER BY rowid LIMIT 1");
        count = SqliteStatement(db.get(), "SELECT count(*) FROM " + table);
        removeRow = SqliteStatement(db.get(), "DELETE FROM " + table + " WHERE rowid = ?1");
        if (columns.size() >= 2)
            insert = SqliteStatement(db.get(), "INSERT INTO " + table + " (" + columnList(columns, 2) + ") VALUES (?1, ?2)");
        return firstRow && nextRow && count && removeRow && (columns.size() < 2 || insert);
    }

    // Steps a row query and makes its row current (or none when there is no row).
    bool fetch(sqlite3_stmt* stmt) {
        const int rc = sqlite3_step(stmt);
        hasCurrent = rc == SQLITE_ROW;
        currentRow.clear();
        if (hasCurrent) {
            currentRowid = sqlite3_column_int64(stmt, 0);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const int col = static_cast<int>(i) + 1;
                if (columns[i].integer) {
                    currentRow.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, col)));
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
                    const int bytes = sqlite3_column_bytes(stmt, col);
                    currentRow.emplace_back(text ? std::string(text, static_cast<std::size_t>(bytes)) : std::string());
                }
            }
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
    bool fetchFirst() { return fetch(firstRow.get()); }
    bool fetchAfter(std::int64_t rowid) {
        sqlite3_bind_int64(nextRow.get(), 1, rowid);
        return fetch(nextRow.get());
    }

    // After a failed write: notes when the transaction is gone, and returns the reason.
    std::string writeFailed() {
        std::string why = errorText(db.get());
        if (sqlite3_get_autocommit(db.get())) lostTransaction = why;
        return why;
    }

    // Reads the table's columns; false unless the file is a SQLite database with a rowid table
    // named "records".
    bool readShape() {
        SqliteStatement table(db.get(),
                        "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = 'records' COLLATE NOCASE");
        if (!table || sqlite3_step(table.get()) != SQLITE_ROW) return false;
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(table.get(), 0));
        if (!sql || sqlite3_strnicmp(sql, "CREATE VIRTUAL", 14) == 0) return false;
        SqliteStatement info(db.get(), std::string("PRAGMA table_info(") + kTable + ")");
        if (!info) return false;
        int rc;
        while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2));
            Column column;
            column.name = name ? name : "";
            column.declaredType = type ? type : "";
            column.integer = isIntegerColumn(column.declaredType);
            columns.push_back(std::move(column));
        }
        return rc == SQLITE_DONE && !columns.empty();
    }

    // Ends the transaction begun at open: commits, or rolls back when the commit fails; error
    // then says why.
    bool commit(std::string& error) {
        if (!lostTransaction.empty()) {
            error = lostTransaction;
            return false;
        }
        if (db.exec("COMMIT")) return true;
        error = errorText(db.get());
        db.exec("ROLLBACK");
        return false;
    }
};

SqliteRecordDatabase::SqliteRecordDatabase() = default;

SqliteRecordDatabase::~SqliteRecordDatabase() { closeAll(); }

bool SqliteRecordDatabase::fail(std::string why) {
    lastError_ = std::move(why);
    return false;
}

std::string SqliteRecordDatabase::lastError() {
    std::lock_guard lock(mutex_);
    return lastError_;
}

bool SqliteRecordDatabase::isOpenHere(const std::string& canonicalPath) const {
    for (const auto& file : files_)
        if (file->path == canonicalPath) return true;
    return false;
}

bool SqliteRecordDatabase::create(const std::string& file, const std::vector<FieldDef>& defs) {
    std::lock_guard lock(mutex_);
    if (defs.empty()) return false;
    std::vector<Column> columns;
    for (const FieldDef& def : defs) {
        if (def.type != kFieldTypeText && def.type != kFieldTypeInt64) return false;
        const bool integer = def.type == kFieldTypeInt64;
        columns.push_back(Column{def.name, integer ? "INTEGER" : "TEXT", integer});
    }
    const std::string target = canonicalPath(file);
    if (target.empty() || isOpenHere(target)) return false;
    std::string error;
    if (replaceWithNewDatabase(target, columns, [](sqlite3*, std::string&) { return true; }, error)) return true;
    return fail(std::move(error));
}

bool SqliteRecordDatabase::open(const std::string& file) {
    std::lock_guard lock(mutex_);
    struct stat info {};
    // Only regular files: opening a FIFO would block, and a directory is no database.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const std::string path = canonicalPath(file);
    if (path.empty() || isOpenHere(path)) return false;

    auto opened = std::make_unique<OpenFile>();
    opened->path = path;
    if (!opened->db.open(path) || !opened->db.exec("BEGIN") || !opened->readShape() || !opened->prepare() ||
        !opened->fetchFirst())
        return fail(errorText(opened->db.get()));
    current_ = opened.get();
    files_.push_back(std::move(opened));
    return true;
}

bool SqliteRecordDatabase::clear() {
    std::lock_guard lock(mutex_);
    if (!current_) return false;
    if (!current_->lostTransaction.empty()) return fail(current_->lostTransaction);
    if (!current_->db.exec(std::string("DELETE FROM ") + kTable)) return fail(current_->writeFailed());
    current_->marks.clear();
    current_->hasCurrent = false;
    current_->currentRow.clear();
    return true;
}

bool SqliteRecordDatabase::addRecord(std::string_view path, std::int64_t size) {
    std::lock_guard lock(mutex_);
    if (!current_ || !current_->insert) return false;
    if (!current_->lostTransaction.empty()) return fail(current_->lostTransaction);
    sqlite3_stmt* insert = current_->insert.get();
    sqlite3_bind_text64(insert, 1, path.data(), path.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_int64(insert, 2, size);
    const bool ok = sqlite3_step(insert) == SQLITE_DONE;
    if (!ok) lastError_ = current_->writeFailed();
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    return ok;
}

bool SqliteRecordDatabase::sortInto(const std::string& targetFile, std::string_view fieldName, bool ascending,
                                    std::stop_token stop) {
    std::lock_guard lock(mutex_);
    if (!current_) return false;
    const std::vector<Column>& columns = current_->columns;
    std::size_t key = 0;
    while (key < columns.size() && columns[key].name != fieldName) ++key;
    if (key == columns.size()) return false;
    const std::string target = canonicalPath(targetFile);
    if (target.empty()) return fail(std::strerror(ENOENT));
    if (isOpenHere(target)) return fail(std::strerror(EBUSY));

    // The source's own ORDER BY sorts; equal keys keep the order in which they were added.
    const std::string all = columnList(columns, columns.size());
    SqliteStatement select(current_->db.get(), "SELECT " + all + " FROM " + kTable + " ORDER BY " +
                                             quoteIdentifier(columns[key].name) + (ascending ? " ASC" : " DESC") +
                                             ", rowid ASC");
    if (!select) return fail(errorText(current_->db.get()));
    std::string placeholders;
    for (std::size_t i = 0; i < columns.size(); ++i) placeholders += i ? ", ?" : "?";
    const std::string insertSql = std::string("INSERT INTO ") + kTable + " (" + all + ") VALUES (" + placeholders + ")";
    const int columnCount = static_cast<int>(columns.size());

    sqlite3* source = current_->db.get();
    StopCheck sourceStop(source, stop);
    std::string error;
    const bool ok = replaceWithNewDatabase(
        target, columns,
        [&](sqlite3* db, std::string& why) {
            StopCheck copyStop(db, stop);
            SqliteStatement insert(db, insertSql);
            if (!insert) return false;
            int rc;
            while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
                if (stop.stop_requested()) return false;
                for (int i = 0; i < columnCount; ++i)
                    sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(select.get(), i));
                if (sqlite3_step(insert.get()) != SQLITE_DONE) {
                    why = errorText(db);
                    return false;
                }
                sqlite3_reset(insert.get());
            }
            if (rc != SQLITE_DONE) why = errorText(source);
            return rc == SQLITE_DONE;
        },
        error);
    sqlite3_reset(select.get());
    if (ok) return true;
    return fail(stop.stop_requested() ? std::string("stopped") : std::move(error));
}

bool SqliteRecordDatabase::close() {
    std::lock_guard lock(mutex_);
    if (!current_) return true;
    std::string error;
    const bool committed = current_->commit(error);
    if (!committed) lastError_ = error;
    for (auto it = files_.begin(); it != files_.end(); ++it) {
        if (it->get() == current_) {
            files_.erase(it);
            break;
        }
    }
    current_ = nullptr;
    return committed;
}

void SqliteRecordDatabase::closeAll() {
    std::lock_guard lock(mutex_);
    std::string error;
    for (auto& file : files_) file->commit(error);
    files_.clear();
    current_ = nullptr;
}

std::string SqliteRecordDatabase::fieldName(int index) {
    std::lock_guard lock(mutex_);
    if (!current_ || index < 1 || static_cast<std::size_t>(index) > current_->columns.size()) return std::string();
    return current_->columns[static_cast<std::size_t>(index) - 1].name;
}

std::int64_t SqliteRecordDatabase::recordCount() {
    std::lock_guard lock(mutex_);
    if (!current_) return 0;
    sqlite3_stmt* count = current_->count.get();
    const std::int64_t result = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
    sqlite3_reset(count);
    return result;
}

FieldValue SqliteRecordDatabase::read(std::string_view fieldName) {
    std::lock_guard lock(mutex_);
    if (!current_ || !current_->hasCurrent) return std::monostate{};
    for (std::size_t i = 0; i < current_->columns.size(); ++i)
        if (current_->columns[i].name == fieldName) return current_->currentRow[i];
    return std::monostate{};
}

bool SqliteRecordDatabase::markDeleted() {
    std::lock_guard lock(mutex_);
    if (!current_ || !current_->hasCurrent) return false;
    current_->marks.insert(current_->currentRowid);
    return true;
}

bool SqliteRecordDatabase::skip() {
    std::lock_guard lock(mutex_);
    if (!current_ || !current_->hasCurrent) return false;
    return current_->fetchAfter(current_->currentRowid);
}

bool SqliteRecordDatabase::purgeDeleted() {
    std::lock_guard lock(mutex_);
    if (!current_) return false;
    OpenFile& file = *current_;
    if (!file.lostTransaction.empty()) return fail(file.lostTransaction);
    // All marked rows go, or none: a savepoint undoes a partial purge.
    if (!file.db.exec("SAVEPOINT purge")) return false;
    bool ok = true;
    sqlite3_stmt* remove = file.removeRow.get();
    for (std::int64_t rowid : file.marks) {
        sqlite3_bind_int64(remove, 1, rowid);
        ok = sqlite3_step(remove) == SQLITE_DONE;
        sqlite3_reset(remove);
        if (!ok) break;
    }
    if (!ok) {
        lastError_ = file.writeFailed();
        file.db.exec("ROLLBACK TO purge");
        file.db.exec("RELEASE purge");
        return false;
    }
    file.db.exec("RELEASE purge");
    if (file.hasCurrent && file.marks.count(file.currentRowid)) file.fetchAfter(file.currentRowid);
    file.marks.clear();
    return true;
}

}  // namespace lanjing

namespace lanjing {

void removeSortLeftovers(const std::string& target) {
    const std::string canonical = canonicalPath(target);
    if (canonical.empty()) return;
    const std::string folder = parentOf(canonical);
    const std::string prefix = newFilePrefix(canonical);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name.substr(0, prefix.size()) != prefix) continue;
        name.remove_prefix(prefix.size());
        if (name.size() > 8 && name.substr(name.size() - 8) == "-journal") name.remove_suffix(8);
        // mkstemp's six characters: letters and digits.
        bool made = name.size() == 6;
        for (char c : name) made = made && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        if (made) leftovers.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : leftovers) ::unlink((folder + "/" + name).c_str());
}

}  // namespace lanjing
