// The record store that holds the staging and the sorted databases: fixed fields, one file per
// database, any number open at once, the last one opened being the current one until closed.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lanjing {

inline constexpr int kFieldTypeText = 10;
inline constexpr int kFieldTypeInt64 = 4;
// Texts are kept whole: a path on Linux may be up to PATH_MAX (4096) bytes.
inline constexpr int kMaxTextBytes = 4096;

struct FieldDef {
    std::string name;
    int type = kFieldTypeText;
    int maxLength = kMaxTextBytes;
};

// A stored value: nothing (no such field or no current record), text or a 64-bit integer.
using FieldValue = std::variant<std::monostate, std::string, std::int64_t>;

class RecordDatabase {
public:
    virtual ~RecordDatabase() = default;

    // Results are true for success. With no current database every operation but create, open
    // and closeAll fails without effect; fieldName gives "", recordCount 0, read nothing.
    virtual bool create(const std::string& file, const std::vector<FieldDef>& defs) = 0;
    virtual bool open(const std::string& file) = 0;
    virtual bool clear() = 0;
    virtual bool addRecord(std::string_view path, std::int64_t size) = 0;
    // A stop request ends the sort early; it then fails and the target is left as it was.
    virtual bool sortInto(const std::string& targetFile, std::string_view fieldName, bool ascending,
                          std::stop_token stop = {}) = 0;
    // Commits what was written since open; false when that failed (the changes are then lost).
    virtual bool close() = 0;
    virtual void closeAll() = 0;
    virtual std::string fieldName(int index) = 0;  // 1-based
    virtual std::int64_t recordCount() = 0;
    virtual FieldValue read(std::string_view fieldName) = 0;
    virtual bool markDeleted() = 0;
    virtual bool skip() = 0;
    virtual bool purgeDeleted() = 0;

    // Why the last failed operation failed, in the system's words where the system gave the
    // cause ("No space left on device"); "" when nothing has failed yet.
    virtual std::string lastError() = 0;
};

}  // namespace lanjing
