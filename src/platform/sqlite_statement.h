// A prepared SQLite statement that is finalized when dropped, with the result of preparing it.
#pragma once

#include <sqlite3.h>

#include <string_view>
#include <utility>

namespace lanjing {

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, std::string_view sql) {
        rc_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
        if (rc_ != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    ~SqliteStatement() { sqlite3_finalize(stmt_); }
    SqliteStatement(SqliteStatement&& other) noexcept
        : stmt_(std::exchange(other.stmt_, nullptr)), rc_(other.rc_) {}
    SqliteStatement& operator=(SqliteStatement&& other) noexcept {
        std::swap(stmt_, other.stmt_);
        std::swap(rc_, other.rc_);
        return *this;
    }

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    // SQLITE_OK when the statement was prepared, else the reason it was not.
    int rc() const { return rc_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_MISUSE;
};

}  // namespace lanjing
