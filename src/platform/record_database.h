// The record store that holds the staging and the sorted databases: fixed fields, one file per
// database, any number open at once, the last one opened being the current one until closed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lanjing {

inline constexpr int kFieldTypeText = 10;
inline constexpr int kFieldTypeInt64 = 4;
inline constexpr std::size_t kMaxTextBytes = 512;

struct FieldDef {
    std::string name;
    int type = kFieldTypeText;
    int maxLength = 512;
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
    virtual bool sortInto(const std::string& targetFile, std::string_view fieldName, bool ascending) = 0;
    virtual void close() = 0;
    virtual void closeAll() = 0;
    virtual std::string fieldName(int index) = 0;  // 1-based
    virtual std::int64_t recordCount() = 0;
    virtual FieldValue read(std::string_view fieldName) = 0;
    virtual bool markDeleted() = 0;
    virtual bool skip() = 0;
    virtual bool purgeDeleted() = 0;
};

}  // namespace lanjing
