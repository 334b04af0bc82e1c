// The record store on SQLite 3: one file per database, one table "records" whose columns are the
// fields, one write transaction from open to close, sorted copies written beside and renamed over.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/record_database.h"

namespace lanjing {

// Behaviour beyond the RecordDatabase contract:
// - A database file is a SQLite 3 file with a rowid table named "records"; its columns are the
//   fields in field order, named as the FieldDefs. A column whose declared type has integer,
//   real or numeric affinity reads as a 64-bit integer (a stored real truncated toward zero);
//   every other column reads as text. A NULL reads as "" or 0.
// - The current record is one row in rowid order: the first after open, the next after skip,
//   none past the last row and after clear. addRecord leaves it where it is; purgeDeleted moves
//   it to the next surviving row when it removes it. markDeleted and skip fail with no current
//   record. Marks live only while the database is open: close without purging forgets them.
// - Every change made while a database is open is committed at close (or closeAll), so a
//   process that dies before that leaves the file as it was at open.
// - create and sortInto build the new file beside the target and rename it over the target;
//   both fail while the target is open here. create does not open the new file either. The
//   new file is named "." + the target's name + "." + six characters; a process that dies while
//   writing it leaves it behind, and removeSortLeftovers clears it at the next start.
// - Texts are stored whole, whatever their length.
// - All operations are serialised by one mutex, so any thread may call them.
class SqliteRecordDatabase final : public RecordDatabase {
public:
    SqliteRecordDatabase();
    ~SqliteRecordDatabase() override;
    SqliteRecordDatabase(const SqliteRecordDatabase&) = delete;
    SqliteRecordDatabase& operator=(const SqliteRecordDatabase&) = delete;

    bool create(const std::string& file, const std::vector<FieldDef>& defs) override;
    bool open(const std::string& file) override;
    bool clear() override;
    bool addRecord(std::string_view path, std::int64_t size) override;
    bool sortInto(const std::string& targetFile, std::string_view fieldName, bool ascending,
                  std::stop_token stop = {}) override;
    bool close() override;
    void closeAll() override;
    std::string fieldName(int index) override;
    std::int64_t recordCount() override;
    FieldValue read(std::string_view fieldName) override;
    bool markDeleted() override;
    bool skip() override;
    bool purgeDeleted() override;
    std::string lastError() override;

    struct OpenFile;

private:
    bool isOpenHere(const std::string& canonicalPath) const;
    bool fail(std::string why);

    std::mutex mutex_;
    std::vector<std::unique_ptr<OpenFile>> files_;  // every open database, in opening order
    OpenFile* current_ = nullptr;                    // the current one, or none
    std::string lastError_;
};

// Removes the new files that a sort or create into target left behind when its process died
// before the rename (".<name>.XXXXXX" beside target, and its journal). Call it only while no
// other process can be writing beside target (the database folder's lock is held).
void removeSortLeftovers(const std::string& target);

}  // namespace lanjing
