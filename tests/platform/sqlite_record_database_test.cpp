// The SQLite record store on real files: the contract, the failure rules, atomic sorted copies,
// foreign and damaged files, and what survives a process that dies with a database open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sqlite_record_database.h"
#include "support/private_mounts.h"
#include "support/temp_tree.h"

namespace lanjing {
namespace {

using testing::enterPrivateMountNamespace;
using testing::MountGuard;
using testing::mountTmpfs;
using testing::TempTree;
using testing::readFile;

// Field 1 is the path text and field 2 is the 64-bit size, in this order; fieldName reports them
// 1-based.
const char* const kPath = "文件路径与文件名";
const char* const kSize = "文件大小";
const std::vector<FieldDef> kDefs{{kPath, kFieldTypeText, 512}, {kSize, kFieldTypeInt64, 512}};

using Record = std::pair<std::string, std::int64_t>;

// Runs SQL on a file through SQLite directly, to build foreign files.
void runSql(const std::string& file, const std::string& sql) {
    // sqlite3_open creates a missing file, which is how the foreign files below are made.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free. The assert comes after close, so a failing
    // statement still leaves the handle closed.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The sequence is create, open, add, then close. The close commits the adds, and afterwards the
// object has no current database.
std::string makeDatabase(SqliteRecordDatabase& db, const std::string& file, const std::vector<Record>& records) {
    EXPECT_TRUE(db.create(file, kDefs));
    EXPECT_TRUE(db.open(file));
    for (const auto& [path, size] : records) EXPECT_TRUE(db.addRecord(path, size));
    db.close();
    return file;
}

// Every record of the current database from its current record on, in order.
std::vector<Record> readRest(RecordDatabase& db) {
    std::vector<Record> records;
    while (true) {
        const FieldValue path = db.read(kPath);
        if (std::holds_alternative<std::monostate>(path)) break;
        records.emplace_back(std::get<std::string>(path), std::get<std::int64_t>(db.read(kSize)));
        if (!db.skip()) break;
    }
    return records;
}

// recordCount must equal the number of records walked, so the count and the walk cannot disagree.
std::vector<Record> readAll(const std::string& file) {
    SqliteRecordDatabase db;
    EXPECT_TRUE(db.open(file)) << file;
    std::vector<Record> records = readRest(db);
    EXPECT_EQ(db.recordCount(), static_cast<std::int64_t>(records.size()));
    db.close();
    return records;
}

std::vector<std::string> folderEntries(const std::string& dir) {
    std::vector<std::string> names;
    // directory_iterator has no set order, so the names are sorted before they are compared.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// 2^32 = 4294967296. Sizes above it show that no 32-bit truncation happens. /b and /d share the
// size kFourGiB + 5 to test how ties are ordered.
const std::int64_t kFourGiB = std::int64_t{1} << 32;
const std::vector<Record> kSample{{"/a", 300}, {"/b", kFourGiB + 5}, {"/c", 7}, {"/d", kFourGiB + 5}, {"/e", 5}};

// create only writes the file, so fieldName gives "" until open. Indices 0 and 3 are outside the
// two fields and also give "".
TEST(SqliteRecordDatabase, CreatedDatabaseHoldsWhatWasAddedInOrder) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string file = tree.path("store.EDB");
    ASSERT_TRUE(db.create(file, kDefs));
    // create does not open: there is still no current database.
    EXPECT_EQ(db.fieldName(1), "");
    ASSERT_TRUE(db.open(file));
    EXPECT_EQ(db.fieldName(1), kPath);
    EXPECT_EQ(db.fieldName(2), kSize);
    EXPECT_EQ(db.fieldName(0), "");
    EXPECT_EQ(db.fieldName(3), "");
    EXPECT_EQ(db.recordCount(), 0);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(db.read(kPath)));
    for (const auto& [path, size] : kSample) ASSERT_TRUE(db.addRecord(path, size));
    EXPECT_EQ(db.recordCount(), 5);
    db.close();

    ASSERT_TRUE(db.open(file));
    // After open the first record is current; skip walks them in the order they were added.
    EXPECT_EQ(std::get<std::string>(db.read(kPath)), "/a");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(db.read("no such field")));
    EXPECT_EQ(readRest(db), kSample);
    // Past the last record nothing is current.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(db.read(kPath)));
    EXPECT_FALSE(db.skip());
    // The walk is past the last record, so markDeleted has no record to act on and fails.
    EXPECT_FALSE(db.markDeleted());
    db.close();
}

// Every call here must fail or return its empty value. sortInto in particular must not create the
// target file.
TEST(SqliteRecordDatabase, WithNoCurrentDatabaseEveryOperationFailsWithoutEffect) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string other = makeDatabase(db, tree.path("other.EDB"), kSample);
    const std::string target = tree.path("target.EDB");

    auto expectNothingCurrent = [&] {
        EXPECT_EQ(db.fieldName(1), "");
        EXPECT_EQ(db.recordCount(), 0);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(db.read(kPath)));
        EXPECT_FALSE(db.clear());
        EXPECT_FALSE(db.addRecord("/x", 1));
        EXPECT_FALSE(db.sortInto(target, kSize, false));
        EXPECT_FALSE(db.markDeleted());
        EXPECT_FALSE(db.skip());
        EXPECT_FALSE(db.purgeDeleted());
        db.close();
    };
    // A database never opened, and one opened then closed while another stays open.
    expectNothingCurrent();
    // After the second database is opened and closed, close affects only that one. other stays
    // open but does not become current again.
    const std::string second = makeDatabase(db, tree.path("second.EDB"), {{"/s", 1}});
    ASSERT_TRUE(db.open(other));
    ASSERT_TRUE(db.open(second));
    db.close();
    expectNothingCurrent();
    db.closeAll();

    // readAll opens each file again, which only works because closeAll closed other.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(readAll(other), kSample);
    EXPECT_EQ(readAll(second), (std::vector<Record>{{"/s", 1}}));
}

TEST(SqliteRecordDatabase, OpenRefusesFilesThatAreNotOurDatabases) {
    TempTree tree;
    std::string random(4096, '\0');
    // Deterministic filler, so the random file is the same on every run.
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string otherShape = tree.path("other-shape.db");
    runSql(otherShape, "CREATE TABLE files (path TEXT, size INTEGER); INSERT INTO files VALUES ('/a', 1);");
    const std::string view = tree.path("view.db");
    runSql(view, "CREATE TABLE t (a TEXT, b INTEGER); CREATE VIEW records AS SELECT * FROM t;");
    const std::string withoutRowid = tree.path("without-rowid.db");
    runSql(withoutRowid, "CREATE TABLE records (a TEXT PRIMARY KEY, b INTEGER) WITHOUT ROWID;");
    // A SQLite header followed by garbage: the file claims to be a database but is damaged.
    std::string damaged = readFile(otherShape);
    // The first 100 bytes of a SQLite file are its header. They are kept, so the file still
    // presents itself as a database while the pages after them are garbage.
    for (std::size_t i = 100; i < damaged.size(); ++i) damaged[i] = static_cast<char>(i * 7);
    const std::string fifo = tree.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const std::vector<std::pair<std::string, std::string>> cases{
        {"missing file", tree.path("missing.EDB")},
        {"empty file", tree.writeFile("empty.EDB", "")},
        {"random bytes", tree.writeFile("random.EDB", random)},
        {"text file", tree.writeFile("text.EDB", "[配置]\n首次使用=否\n")},
        {"another shape", otherShape},
        {"a view named records", view},
        {"a table without rowid", withoutRowid},
        {"damaged database", tree.writeFile("damaged.EDB", damaged)},
        {"a folder", tree.makeDir("folder.EDB")},
        {"a fifo", fifo},
    };
    SqliteRecordDatabase db;
    const std::string current = makeDatabase(db, tree.path("current.EDB"), kSample);
    ASSERT_TRUE(db.open(current));
    // skip moves to /b, so the loop can check that a failed open keeps the record position as well
    // as the database.
    ASSERT_TRUE(db.skip());
    for (const auto& [what, file] : cases) {
        EXPECT_FALSE(db.open(file)) << what;
        // A failed open leaves the current database and its current record as they were.
        EXPECT_EQ(std::get<std::string>(db.read(kPath)), "/b") << what;
        EXPECT_EQ(db.recordCount(), 5) << what;
    }
    db.close();
    // Nothing was made or changed by the attempts.
    EXPECT_FALSE(std::filesystem::exists(tree.path("missing.EDB")));
    EXPECT_EQ(readFile(tree.path("random.EDB")), random);
    EXPECT_EQ(readFile(tree.path("empty.EDB")), "");
}

TEST(SqliteRecordDatabase, AFileOpenHereCannotBeOpenedAgainUnderAnyName) {
    TempTree tree;
    SqliteRecordDatabase db;
    tree.makeDir("dir");
    const std::string file = makeDatabase(db, tree.path("dir/store.EDB"), kSample);
    tree.makeDir("other");
    ::symlink(file.c_str(), tree.path("link.EDB").c_str());
    ASSERT_TRUE(db.open(file));
    // The same file is refused through a path with "..", and through a link. Identity follows the
    // file itself, not the spelling of its name.
    for (const std::string& name : {file, tree.path("other/../dir/store.EDB"), tree.path("link.EDB")})
        EXPECT_FALSE(db.open(name)) << name;
    db.close();
    // Closed, it opens again; names differing only in case are different files.
    const std::string upper = makeDatabase(db, tree.path("dir/STORE.EDB"), {{"/u", 1}});
    EXPECT_TRUE(db.open(file));
    EXPECT_TRUE(db.open(upper));
    EXPECT_EQ(std::get<std::string>(db.read(kPath)), "/u");
    db.closeAll();
    // Once closed, the file opens through the link and shows the five records.
    EXPECT_TRUE(db.open(tree.path("link.EDB")));
    EXPECT_EQ(db.recordCount(), 5);
    db.closeAll();
}

TEST(SqliteRecordDatabase, TheLastOpenedIsCurrentUntilClosed) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string first = makeDatabase(db, tree.path("first.EDB"), {{"/1", 1}});
    const std::string second = makeDatabase(db, tree.path("second.EDB"), {{"/2", 2}, {"/3", 3}});
    ASSERT_TRUE(db.open(first));
    ASSERT_TRUE(db.open(second));
    EXPECT_EQ(db.recordCount(), 2);
    ASSERT_TRUE(db.addRecord("/4", 4));
    db.close();
    // The first stays open but is not current.
    EXPECT_EQ(db.recordCount(), 0);
    EXPECT_FALSE(db.open(first));
    db.closeAll();
    EXPECT_TRUE(db.open(first));
    db.close();
    EXPECT_EQ(readAll(second), (std::vector<Record>{{"/2", 2}, {"/3", 3}, {"/4", 4}}));
}

TEST(SqliteRecordDatabase, TextIsKeptWholeAndSizesKeepAll64Bits) {
    TempTree tree;
    SqliteRecordDatabase db;
    std::string longPath = "/\xff\xfe";  // bytes that are not UTF-8 survive as they are
    while (longPath.size() < 4090) longPath += "长";
    // 2^62 + 3 has more significant bits than a double's 53-bit mantissa, so any trip through
    // floating point would change it.
    const std::int64_t huge = (std::int64_t{1} << 62) + 3;
    const std::string file = makeDatabase(db, tree.path("store.EDB"),
                                          {{longPath, huge}, {"/neg", -1}, {"/4g", kFourGiB}, {"/exact", 0}});
    const std::vector<Record> records = readAll(file);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].first, longPath);
    EXPECT_EQ(records[0].second, huge);
    EXPECT_EQ(records[1].second, -1);
    EXPECT_EQ(records[2].second, kFourGiB);
}

TEST(SqliteRecordDatabase, SortIntoWritesEveryRecordInOrderAndLeavesTheSourceAsItWas) {
    TempTree tree;
    SqliteRecordDatabase db;
    tree.makeDir("tmp");
    const std::string source = makeDatabase(db, tree.path("tmp/staging.EDB"), kSample);
    const std::string target = tree.path("db/sorted.EDB");
    tree.makeDir("db");
    ASSERT_TRUE(db.open(source));
    ASSERT_TRUE(db.skip());
    ASSERT_TRUE(db.sortInto(target, kSize, false));
    // The source is still current, on the same record, unchanged.
    EXPECT_EQ(std::get<std::string>(db.read(kPath)), "/b");
    EXPECT_EQ(db.recordCount(), 5);
    ASSERT_TRUE(db.sortInto(tree.path("db/ascending.EDB"), kSize, true));
    ASSERT_TRUE(db.sortInto(tree.path("db/by-path.EDB"), kPath, false));
    db.close();

    // The target was left closed, so it opens; equal sizes keep the order they were added in.
    EXPECT_EQ(readAll(target), (std::vector<Record>{
                                   {"/b", kFourGiB + 5}, {"/d", kFourGiB + 5}, {"/a", 300}, {"/c", 7}, {"/e", 5}}));
    EXPECT_EQ(readAll(tree.path("db/ascending.EDB")),
              (std::vector<Record>{{"/e", 5}, {"/c", 7}, {"/a", 300}, {"/b", kFourGiB + 5}, {"/d", kFourGiB + 5}}));
    // By path, descending, /e is the largest and comes first.
    EXPECT_EQ(readAll(tree.path("db/by-path.EDB")).front().first, "/e");
    EXPECT_EQ(readAll(source), kSample);
    // No temporary file is left beside the targets.
    EXPECT_EQ(folderEntries(tree.path("db")), (std::vector<std::string>{"ascending.EDB", "by-path.EDB", "sorted.EDB"}));
}

TEST(SqliteRecordDatabase, SortIntoReplacesAnOldTargetWholeAndIncludesUncommittedChanges) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string target = makeDatabase(db, tree.path("sorted.EDB"), {{"/old", 999}});
    const std::string source = makeDatabase(db, tree.path("staging.EDB"), {{"/gone", 1}});
    ASSERT_TRUE(db.open(source));
    // The clear and the 1000 adds are not committed yet, because the source has not been closed.
    // The sorted copy still contains them, and the old /old record is gone.
    ASSERT_TRUE(db.clear());
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(db.addRecord("/f" + std::to_string(i), i));
    ASSERT_TRUE(db.sortInto(target, kSize, false));
    db.close();
    const std::vector<Record> sorted = readAll(target);
    ASSERT_EQ(sorted.size(), 1000u);
    // Descending by size, i = 999 comes first and i = 0 last.
    EXPECT_EQ(sorted.front(), (Record{"/f999", 999}));
    EXPECT_EQ(sorted.back(), (Record{"/f0", 0}));
}

TEST(SqliteRecordDatabase, AFailedSortIntoLeavesTargetAndSourceUntouched) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string source = makeDatabase(db, tree.path("staging.EDB"), kSample);
    const std::string target = makeDatabase(db, tree.path("sorted.EDB"), {{"/old", 1}});
    const std::string before = readFile(target);

    ASSERT_TRUE(db.open(target));  // the target open here: the sort must refuse it
    ASSERT_TRUE(db.open(source));
    EXPECT_FALSE(db.sortInto(target, kSize, false));
    EXPECT_FALSE(db.sortInto(tree.path("sorted.EDB"), kSize, false));
    EXPECT_FALSE(db.sortInto(source, kSize, false));                       // the source itself
    // The field name has a trailing space. Only an exact match counts, so the unknown name makes
    // the sort fail.
    EXPECT_FALSE(db.sortInto(tree.path("new.EDB"), "文件大小 ", false));   // unknown field
    EXPECT_FALSE(db.sortInto(tree.path("missing/new.EDB"), kSize, false));  // cannot be created
    EXPECT_FALSE(db.sortInto(tree.makeDir("a-folder.EDB"), kSize, false));
    EXPECT_EQ(db.recordCount(), 5);
    EXPECT_EQ(std::get<std::string>(db.read(kPath)), "/a");
    db.closeAll();

    EXPECT_EQ(readFile(target), before);
    EXPECT_EQ(readAll(source), kSample);
    // Only the three names that existed before remain. new.EDB was never created and no temporary
    // file was left.
    EXPECT_EQ(folderEntries(tree.root()),
              (std::vector<std::string>{"a-folder.EDB", "sorted.EDB", "staging.EDB"}));
}

TEST(SqliteRecordDatabase, MarkedRecordsStayReadableUntilPurged) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string file = makeDatabase(db, tree.path("store.EDB"), kSample);
    ASSERT_TRUE(db.open(file));
    ASSERT_TRUE(db.skip());
    ASSERT_TRUE(db.markDeleted());  // /b
    ASSERT_TRUE(db.skip());
    ASSERT_TRUE(db.markDeleted());  // /c
    ASSERT_TRUE(db.markDeleted());  // twice is once
    // Marking does not change the count. Records disappear only at purgeDeleted.
    EXPECT_EQ(db.recordCount(), 5);
    EXPECT_EQ(std::get<std::string>(db.read(kPath)), "/c");
    ASSERT_TRUE(db.skip());
    ASSERT_TRUE(db.skip());
    ASSERT_TRUE(db.markDeleted());  // /e, the last
    ASSERT_TRUE(db.purgeDeleted());
    // /b, /c and /e were purged (the double mark of /c counts once): 5 − 3 = 2.
    EXPECT_EQ(db.recordCount(), 2);
    // The current record was purged and was the last: nothing is current.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(db.read(kPath)));
    ASSERT_TRUE(db.purgeDeleted());  // nothing marked any more
    db.close();
    EXPECT_EQ(readAll(file), (std::vector<Record>{{"/a", 300}, {"/d", kFourGiB + 5}}));

    // A purged current record hands over to the next one that survives.
    ASSERT_TRUE(db.open(file));
    // Right after open, /a is current. Once it is purged, /d becomes current.
    ASSERT_TRUE(db.markDeleted());
    ASSERT_TRUE(db.purgeDeleted());
    EXPECT_EQ(std::get<std::string>(db.read(kPath)), "/d");
    // Clear removes everything; nothing is current afterwards.
    ASSERT_TRUE(db.clear());
    EXPECT_EQ(db.recordCount(), 0);
    EXPECT_FALSE(db.skip());
    db.close();
    EXPECT_TRUE(readAll(file).empty());
}

TEST(SqliteRecordDatabase, ADatabaseWithOtherFieldsReportsThemAndReadsByColumnKind) {
    TempTree tree;
    const std::string file = tree.path("foreign.db");
    runSql(file,
           "CREATE TABLE records (\"名字\" VARCHAR(20), \"大小\" REAL, extra BLOB);"
           "INSERT INTO records VALUES ('x', 3.9, NULL), (42, -3.9, 'b'), (NULL, 1e3, x'00');");
    SqliteRecordDatabase db;
    ASSERT_TRUE(db.open(file));
    EXPECT_EQ(db.fieldName(1), "名字");
    EXPECT_EQ(db.fieldName(2), "大小");
    EXPECT_EQ(db.fieldName(3), "extra");
    // The REAL column is read as an integer truncated toward zero: 3.9 → 3 here and −3.9 → −3
    // below. NULL in the BLOB column reads as an empty string.
    EXPECT_EQ(db.read("大小"), FieldValue(std::int64_t{3}));
    EXPECT_EQ(db.read("extra"), FieldValue(std::string()));
    ASSERT_TRUE(db.skip());
    // The integer 42 stored in the text column is read back as the text "42".
    EXPECT_EQ(db.read("名字"), FieldValue(std::string("42")));
    EXPECT_EQ(db.read("大小"), FieldValue(std::int64_t{-3}));
    // Added values go to the first two columns.
    ASSERT_TRUE(db.addRecord("/y", 7));
    EXPECT_EQ(db.recordCount(), 4);
    // Sorting by 大小 descending puts 1000 first, ahead of 7, 3.9 and −3.9. The sorted copy keeps
    // the foreign column names.
    ASSERT_TRUE(db.sortInto(tree.path("sorted.db"), "大小", false));
    db.close();
    SqliteRecordDatabase sorted;
    ASSERT_TRUE(sorted.open(tree.path("sorted.db")));
    EXPECT_EQ(sorted.fieldName(2), "大小");
    EXPECT_EQ(sorted.read("大小"), FieldValue(std::int64_t{1000}));
    sorted.close();
}

TEST(SqliteRecordDatabase, CreateNeedsKnownFieldsAndAFreeTarget) {
    TempTree tree;
    SqliteRecordDatabase db;
    EXPECT_FALSE(db.create(tree.path("none.EDB"), {}));
    EXPECT_FALSE(db.create(tree.path("odd.EDB"), {{"x", 7, 512}}));
    EXPECT_FALSE(db.create(tree.path("missing/new.EDB"), kDefs));
    const std::string file = makeDatabase(db, tree.path("store.EDB"), kSample);
    ASSERT_TRUE(db.open(file));
    // The file is open here, so create refuses to overwrite it and its records stay as they were.
    EXPECT_FALSE(db.create(file, kDefs));
    db.close();
    EXPECT_EQ(readAll(file), kSample);
    EXPECT_EQ(folderEntries(tree.root()), (std::vector<std::string>{"store.EDB"}));
}

TEST(SqliteRecordDatabase, CloseAllFromAnotherThreadStopsAWriterAndKeepsWhatItAdded) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string file = makeDatabase(db, tree.path("staging.EDB"), {});
    ASSERT_TRUE(db.open(file));
    std::atomic<int> added{0};
    std::thread writer([&] {
        while (db.addRecord("/w/" + std::to_string(added.load()), added.load())) ++added;
    });
    while (added.load() < 2000) std::this_thread::yield();
    db.closeAll();  // as the window does at shutdown while the job still writes
    writer.join();
    // Every add that succeeded came before the close and was committed by it.
    EXPECT_EQ(readAll(file).size(), static_cast<std::size_t>(added.load()));
}

// Runs body in a child process that then dies without closing its database.
void inDyingChild(const std::function<void(SqliteRecordDatabase&)>& body) {
    // The child's database is allocated on the heap and never destroyed. _exit runs no destructors
    // or atexit handlers, so nothing in the child closes or commits the database.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* childDb = new SqliteRecordDatabase;  // never destroyed: nothing is committed
        body(*childDb);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

TEST(SqliteRecordDatabase, AProcessThatDiesWithTheDatabaseOpenLeavesItsOldContent) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string file = makeDatabase(db, tree.path("staging.EDB"), kSample);
    inDyingChild([&](SqliteRecordDatabase& childDb) {
        // The clear and 20000 adds stay uncommitted when the child dies, so the parent still reads
        // the five sample records.
        if (!childDb.open(file)) return;
        childDb.clear();
        for (int i = 0; i < 20000; ++i) childDb.addRecord("/child/" + std::to_string(i), i);
    });
    EXPECT_EQ(readAll(file), kSample);
}

TEST(SqliteRecordDatabase, SortIntoIsNotSpoiledByAJournalLeftBesideTheTarget) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string target = makeDatabase(db, tree.path("sorted.EDB"), kSample);
    const std::string source = makeDatabase(db, tree.path("staging.EDB"), {{"/new1", 1}, {"/new2", 2}});
    // A process dies in the middle of changing the target and leaves its journal behind.
    inDyingChild([&](SqliteRecordDatabase& childDb) {
        if (!childDb.open(target)) return;
        childDb.clear();
        for (int i = 0; i < 20000; ++i) childDb.addRecord("/child/" + std::to_string(i), i);
    });
    // The dying child's 20000 uncommitted adds leave a journal file beside the target.
    ASSERT_TRUE(std::filesystem::exists(target + "-journal"));
    ASSERT_TRUE(db.open(source));
    // The sort succeeds despite the stale journal. It leaves only the two new records, in
    // descending order, and the journal is gone afterwards.
    ASSERT_TRUE(db.sortInto(target, kSize, false));
    db.close();
    EXPECT_EQ(readAll(target), (std::vector<Record>{{"/new2", 2}, {"/new1", 1}}));
    EXPECT_FALSE(std::filesystem::exists(target + "-journal"));
}

// A source with enough records (about 4 MB) that their sorted copy is written to disk while it
// is being made, not only at its commit.
std::string makeLargeSource(SqliteRecordDatabase& db, const std::string& file) {
    EXPECT_TRUE(db.create(file, kDefs));
    EXPECT_TRUE(db.open(file));
    // Each path is 7 + 90 bytes plus up to 5 digits, about 100 bytes. 40000 of them make roughly 4
    // MB.
    for (int i = 0; i < 40000; ++i) db.addRecord("/large/" + std::string(90, 'p') + std::to_string(i), i);
    db.close();
    return file;
}

// The names in a folder that start with the prefix of the sort's new files.
std::vector<std::string> newFilesBeside(const std::string& target) {
    const std::filesystem::path path(target);
    // For sorted.EDB the prefix is ".sorted.EDB.", which is also the prefix of names the test
    // writes on purpose.
    const std::string prefix = "." + path.filename().string() + ".";
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path().filename().string());
    return found;
}

// Sorts source into target in a child process whose files may not grow past limit bytes; the
// child's exit status is returned. With SIGXFSZ ignored the write fails and the child exits 0
// when sortInto failed with the system's reason; otherwise the signal kills it mid-copy.
int sortInChildWithFileLimit(const std::string& source, const std::string& target, rlim_t limit, bool ignoreSignal) {
    const pid_t child = ::fork();
    if (child == 0) {
        // A zero core limit stops a child killed by SIGXFSZ from also writing a core file.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        if (ignoreSignal) ::signal(SIGXFSZ, SIG_IGN);
        auto* childDb = new SqliteRecordDatabase;
        // Exit code 2 means the source could not be opened. Code 1 means the sort succeeded or
        // failed for another reason.
        if (!childDb->open(source)) ::_exit(2);
        const bool sorted = childDb->sortInto(target, kSize, false);
        const bool toldWhy = childDb->lastError() == std::strerror(EFBIG);
        ::_exit(!sorted && toldWhy ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(SqliteRecordDatabase, ASortIntoThatFailsMidCopyLeavesTheOldTargetByteForByte) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string target = makeDatabase(db, tree.path("sorted.EDB"), kSample);
    const std::string before = readFile(target);
    const std::string source = makeLargeSource(db, tree.path("staging.EDB"));

    // The 256 KiB limit is far below the roughly 4 MB sorted copy, so the write fails partway
    // through.
    const int status = sortInChildWithFileLimit(source, target, 256 * 1024, true);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "sortInto did not fail with the reason \"File too large\"";
    EXPECT_EQ(readFile(target), before);
    EXPECT_TRUE(newFilesBeside(target).empty());
}

TEST(SqliteRecordDatabase, ASortKilledMidCopyLeavesTheOldTargetAndItsNewFileGoesWithTheLeftovers) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string target = makeDatabase(db, tree.path("sorted.EDB"), kSample);
    const std::string before = readFile(target);
    const std::string source = makeLargeSource(db, tree.path("staging.EDB"));
    // Both decoys start with a dot. One has the target's prefix but not the shape of a sort's new
    // file, and the other belongs to a different target name.
    const std::string unrelated = tree.writeFile(".sorted.EDB.keep-me", "x");
    const std::string other = tree.writeFile(".staging.EDB.Ab12Cd", "x");

    const int status = sortInChildWithFileLimit(source, target, 256 * 1024, false);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(readFile(target), before);
    const std::vector<std::string> left = newFilesBeside(target);
    // The killed sort's new file (with its journal, if it had begun one) beside the file kept.
    ASSERT_GE(left.size(), 2u) << ::testing::PrintToString(left);

    removeSortLeftovers(target);
    // Only the killed sort's files are removed. The decoy with the target's prefix stays, and so
    // does the file of the other name.
    EXPECT_EQ(newFilesBeside(target), std::vector<std::string>{".sorted.EDB.keep-me"});
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(unrelated));
    EXPECT_EQ(readFile(target), before);
}

TEST(SqliteRecordDatabase, RemoveSortLeftoversTakesTheNewFilesAndTheirJournalsOnly) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string target = makeDatabase(db, tree.path("sorted.EDB"), kSample);
    // All three are removed, including the journal whose new file does not exist.
    for (const char* name : {".sorted.EDB.Ab12Cd", ".sorted.EDB.Ab12Cd-journal", ".sorted.EDB.zzzzzz-journal"})
        tree.writeFile(name, "left");
    // These show which names are spared: a five- or seven-character suffix, a name without the
    // leading dot, and a suffix with an underscore.
    for (const char* name : {".sorted.EDB.Ab12C", ".sorted.EDB.Ab12Cd7", "sorted.EDB.Ab12Cd", ".sorted.EDB.Ab_2Cd"})
        tree.writeFile(name, "kept");
    removeSortLeftovers(target);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.root())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".sorted.EDB.Ab12C", ".sorted.EDB.Ab12Cd7", ".sorted.EDB.Ab_2Cd",
                                               "sorted.EDB", "sorted.EDB.Ab12Cd"}));
}

TEST(SqliteRecordDatabase, AStoppedSortIntoFailsAndLeavesTheTarget) {
    TempTree tree;
    SqliteRecordDatabase db;
    const std::string target = makeDatabase(db, tree.path("sorted.EDB"), kSample);
    const std::string before = readFile(target);
    const std::string source = makeLargeSource(db, tree.path("staging.EDB"));
    ASSERT_TRUE(db.open(source));
    std::stop_source stop;
    // The stop is requested before the call, so sortInto has to honour a stop that is already set.
    stop.request_stop();
    EXPECT_FALSE(db.sortInto(target, kSize, false, stop.get_token()));
    // The source stays current and usable.
    EXPECT_EQ(db.recordCount(), 40000);
    db.close();
    EXPECT_EQ(readFile(target), before);
    // No new file or journal was left beside the target.
    EXPECT_TRUE(newFilesBeside(target).empty());
}

TEST(SqliteRecordDatabase, AFullDiskIsToldInTheSystemsWords) {
    if (!enterPrivateMountNamespace()) GTEST_SKIP() << "cannot make a private mount namespace";
    TempTree tree;
    const std::string disk = tree.makeDir("disk");
    ASSERT_TRUE(mountTmpfs(disk, "size=64k"));
    // The guard is declared after tree, so it is destroyed first. The tmpfs is unmounted before
    // the temporary tree is removed.
    const MountGuard unmount(disk);
    SqliteRecordDatabase db;
    const std::string file = makeDatabase(db, disk + "staging.EDB", {});
    ASSERT_TRUE(db.open(file));
    bool added = true;
    // Records of over 200 bytes quickly fill a 64 KiB disk, and the loop stops at the first failed
    // add.
    for (int i = 0; i < 100000 && added; ++i) added = db.addRecord("/full/" + std::string(200, 'f') + std::to_string(i), i);
    // The disk fills while records are added, or at the latest when they are committed.
    const bool committed = db.close();
    // Either an add failed, or the commit in close failed. Whichever it was, lastError must carry
    // the system's text for ENOSPC.
    EXPECT_FALSE(added && committed);
    EXPECT_EQ(db.lastError(), std::strerror(ENOSPC));
}

}  // namespace
}  // namespace lanjing
