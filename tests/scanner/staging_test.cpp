// Database staging with the real SQLite record store: a search from real files into the sorted
// database byte for byte, a second search replacing the first, the failure messages and the stop.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/app_state.h"
#include "scanner/size_filter.h"
#include "scanner/staging.h"
#include "scanner/walk.h"
#include "scanner_fixture.h"
#include "support/temp_tree.h"

namespace lanjing {
namespace {

using testing::MessageBoxCall;
using testing::ScannerContext;
using testing::TempTree;

using Record = std::pair<std::string, std::int64_t>;
using Records = std::vector<Record>;

// A text path field and a 64-bit size field, both declared 512 wide; the staging database is
// created with this layout.
const std::vector<FieldDef> kDefs{{kPathFieldName, kFieldTypeText, 512}, {kSizeFieldName, kFieldTypeInt64, 512}};
// The exact message texts the staging and sort steps show; the tests compare them whole.
const char* const kOpenFailed = "打开数据库失败？被占用了？重启软件或电脑试试看。";
const char* const kSortOpenFailed = "打开合并后准备排序的数据库失败？";
const char* const kSortFailed = "打开数据库后，排序失败！";

// Every record of a database file, in stored order, read through a store of its own.
Records readAll(const std::string& file) {
    // A store of its own, so reading a file never moves or closes the store held in the context; a
    // file that cannot be opened gives no records.
    SqliteRecordDatabase db;
    Records records;
    if (!db.open(file)) return records;
    for (std::int64_t i = 0; i < db.recordCount(); ++i) {
        records.emplace_back(std::get<std::string>(db.read(kPathFieldName)),
                             std::get<std::int64_t>(db.read(kSizeFieldName)));
        // The fields are read from the current record, then skip() moves to the next one.
        db.skip();
    }
    db.close();
    return records;
}

// Entries as the filter would make them, with mark 0 and an empty group.
FileEntries entriesOf(const Records& records) {
    FileEntries entries;
    for (const auto& [path, size] : records) entries.push_back(FileEntry{path, size, 0, {}});
    return entries;
}

// The two database files of a search, the staging one made empty as at start-up.
struct Databases {
    // Only the staging file is created; the sorted file is left for sortStaging to write.
    explicit Databases(const TempTree& tree) : staging(tree.path("staging.EDB")), sorted(tree.path("sorted.EDB")) {
        SqliteRecordDatabase db;
        EXPECT_TRUE(db.create(staging, kDefs));
    }
    std::string staging;
    std::string sorted;
};

// The message boxes shown, as "kind title text".
std::vector<std::string> boxes(const ScannerContext& s) {
    std::vector<std::string> out;
    for (const MessageBoxCall& box : s.window.messageBoxes())
        out.push_back(std::to_string(box.kind) + " " + box.title + " " + box.text);
    return out;
}

// The expected form of one message box, with the default title.
std::string box(int kind, const std::string& text) { return std::to_string(kind) + " " + kDefaultBoxTitle + " " + text; }

TEST(Staging, ASearchStoresItsFilesByteForByteAndSortsThemLargestFirst) {
    TempTree files;
    TempTree dbFolder;
    const Databases dbs(dbFolder);
    const std::vector<std::pair<std::string, std::int64_t>> made = {
        {"with space", 3000},     {"quote\"'", 2000},           {"back\\slash", 4000}, {"new\nline", 2500},
        {"bad\xff\xfe utf8", 2000}, {"dir \xc3(/\xe5\xb2\x9a", 3500}, {"small", 10}};
    for (const auto& [name, size] : made) files.writeFilled(name, size, 'z');
    // A sparse file beyond 4 GiB.
    const std::int64_t huge = 5LL * 1024 * 1024 * 1024 + 7;
    const int fd = ::open(files.path("huge").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, huge), 0);
    ::close(fd);

    ScannerContext s(2000);
    FileList listed;
    collectFiles({files.root()}, listed, s.ctx);
    FileEntries kept;
    filterBySize(listed, kept, s.ctx);
    // Seven kept: the six named files of at least 2000 bytes plus huge; "small", at 10 bytes, is
    // dropped.
    ASSERT_EQ(kept.size(), 7u);
    writeStaging(dbs.staging, kept, s.ctx);
    EXPECT_EQ(s.progress.phase, kWritingStaging);

    Records expected;
    for (const FileEntry& entry : kept) expected.emplace_back(entry.path, entry.size);
    // Staging stores the records in the order of kept, the walk order, with paths and sizes
    // unchanged.
    EXPECT_EQ(readAll(dbs.staging), expected);  // in walk order
    for (const auto& [name, size] : made) {
        const bool stored = std::find(expected.begin(), expected.end(), Record{files.path(name), size}) != expected.end();
        EXPECT_EQ(stored, size >= 2000) << name;
    }

    // The sort reads staging and writes the sorted database by size, largest first, so the 5 GiB +
    // 7 file leads.
    sortStaging(dbs.staging, kSizeFieldName, dbs.sorted, s.ctx);
    EXPECT_EQ(s.progress.phase, kSortingStaging);
    const Records sorted = readAll(dbs.sorted);
    ASSERT_EQ(sorted.size(), 7u);
    EXPECT_EQ(sorted.front(), (Record{files.path("huge"), huge}));
    for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_GE(sorted[i - 1].second, sorted[i].second);
    // Both lists are sorted by path, so the comparison checks that the sort kept every record
    // exactly once.
    std::vector<Record> sortedByPath = sorted;
    std::sort(sortedByPath.begin(), sortedByPath.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedByPath, expected);
    EXPECT_TRUE(s.window.messageBoxes().empty());
}

TEST(Staging, ASecondSearchReplacesEveryEarlierRecord) {
    TempTree dbFolder;
    const Databases dbs(dbFolder);
    ScannerContext s;
    writeStaging(dbs.staging, entriesOf({{"/a", 30}, {"/b", 10}, {"/c", 20}}), s.ctx);
    sortStaging(dbs.staging, kSizeFieldName, dbs.sorted, s.ctx);
    EXPECT_EQ(readAll(dbs.sorted), (Records{{"/a", 30}, {"/c", 20}, {"/b", 10}}));

    // Staging now holds only the two new records, and the sorted database only those two, largest
    // first.
    writeStaging(dbs.staging, entriesOf({{"/d", 5}, {"/e", 50}}), s.ctx);
    EXPECT_EQ(readAll(dbs.staging), (Records{{"/d", 5}, {"/e", 50}}));
    sortStaging(dbs.staging, kSizeFieldName, dbs.sorted, s.ctx);
    EXPECT_EQ(readAll(dbs.sorted), (Records{{"/e", 50}, {"/d", 5}}));
    EXPECT_TRUE(s.window.messageBoxes().empty());
}

TEST(Staging, AStagingDatabaseThatCannotBeOpenedIsToldAndLeavesOtherDatabasesAlone) {
    TempTree dbFolder;
    const Databases dbs(dbFolder);
    ScannerContext s;
    writeStaging(dbs.staging, entriesOf({{"/old", 9}}), s.ctx);
    sortStaging(dbs.staging, kSizeFieldName, dbs.sorted, s.ctx);
    ASSERT_TRUE(s.window.messageBoxes().empty());

    // The sorted database is open (and current) elsewhere in the program; the staging file is gone.
    ASSERT_EQ(::unlink(dbs.staging.c_str()), 0);
    ASSERT_TRUE(s.db.open(dbs.sorted));
    writeStaging(dbs.staging, entriesOf({{"/new", 1}}), s.ctx);
    sortStaging(dbs.staging, kSizeFieldName, dbs.sorted, s.ctx);
    // Three boxes in order: staging could not be opened for writing, then the two sort failures,
    // since staging could not be opened to sort either.
    EXPECT_EQ(boxes(s), (std::vector<std::string>{box(kBoxOk, kOpenFailed), box(kBoxInformation, kSortOpenFailed),
                                                  box(kBoxOk, kSortFailed)}));
    // The database that was current was neither cleared, written nor closed.
    EXPECT_EQ(s.db.recordCount(), 1);
    EXPECT_EQ(std::get<std::string>(s.db.read(kPathFieldName)), "/old");
    s.db.close();
    EXPECT_EQ(readAll(dbs.sorted), (Records{{"/old", 9}}));
}

TEST(Staging, ASortWhoseTargetIsHeldOpenIsToldAndTheStagingDatabaseIsClosed) {
    TempTree dbFolder;
    const Databases dbs(dbFolder);
    ScannerContext s;
    writeStaging(dbs.staging, entriesOf({{"/old", 9}}), s.ctx);
    sortStaging(dbs.staging, kSizeFieldName, dbs.sorted, s.ctx);

    ASSERT_TRUE(s.db.open(dbs.sorted));
    writeStaging(dbs.staging, entriesOf({{"/x", 1}, {"/y", 2}}), s.ctx);
    sortStaging(dbs.staging, kSizeFieldName, dbs.sorted, s.ctx);
    // The fixed text, then the reason.
    ASSERT_EQ(boxes(s).size(), 1u);
    // The fixed text, a line break, the reason word, then the system text for EBUSY.
    EXPECT_EQ(boxes(s)[0], box(kBoxOk, std::string(kSortFailed) + "\n原因：" + std::strerror(EBUSY)));
    EXPECT_EQ(readAll(dbs.staging), (Records{{"/x", 1}, {"/y", 2}}));  // closed, so it opens again
    // The sorted database stays open, unchanged, until the program closes it.
    s.db.closeAll();
    EXPECT_EQ(readAll(dbs.sorted), (Records{{"/old", 9}}));
}

TEST(Staging, PathsAreStoredWholeUpToTheLongestLinuxPath) {
    TempTree dbFolder;
    const Databases dbs(dbFolder);
    ScannerContext s;
    // The longest path is kMaxTextBytes - 1 bytes; past512 is 514 bytes, past the declared field
    // width of 512, and both must come back whole.
    const std::string longest = "/" + std::string(kMaxTextBytes - 2, 'a');  // PATH_MAX - 1 bytes
    const std::string past512 = "/" + std::string(513, 'b');
    EXPECT_TRUE(writeStaging(dbs.staging, entriesOf({{longest, 3}, {past512, 2}, {"/short", 1}}), s.ctx));
    EXPECT_EQ(readAll(dbs.staging), (Records{{longest, 3}, {past512, 2}, {"/short", 1}}));
}

TEST(Staging, AStoppedJobLeavesBothDatabasesAsTheyWere) {
    TempTree dbFolder;
    const Databases dbs(dbFolder);
    ScannerContext s;
    writeStaging(dbs.staging, entriesOf({{"/old", 9}}), s.ctx);
    sortStaging(dbs.staging, kSizeFieldName, dbs.sorted, s.ctx);

    // The stop is requested before either step; the phase is set by hand to show that neither step
    // changes it.
    s.stopSource.request_stop();
    s.progress.phase = kFilteringBySize;
    writeStaging(dbs.staging, entriesOf({{"/new", 1}}), s.ctx);
    sortStaging(dbs.staging, kSizeFieldName, dbs.sorted, s.ctx);
    EXPECT_EQ(s.progress.phase, kFilteringBySize);
    EXPECT_EQ(readAll(dbs.staging), (Records{{"/old", 9}}));
    // Neither database is written, and no message box is shown.
    EXPECT_EQ(readAll(dbs.sorted), (Records{{"/old", 9}}));
    EXPECT_TRUE(s.window.messageBoxes().empty());
}

}  // namespace
}  // namespace lanjing
