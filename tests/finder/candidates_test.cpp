// Candidate loading from a real sorted database, the equal-size filter and keepMarked.
#include "finder/candidates.h"

#include <gtest/gtest.h>

#include "finder/finder_fixture.h"
#include "finder/grouping.h"

namespace lanjing {
namespace {

using testing::FinderFixture;

// Builds entries named E1, E2, … in input order, with the given sizes, mark 0 and no group, so
// expectations can name entries by their one-based position.
FileEntries bySizes(const std::vector<std::int64_t>& sizes) {
    FileEntries entries;
    for (std::size_t i = 0; i < sizes.size(); ++i) entries.push_back(FileEntry{"E" + std::to_string(i + 1), sizes[i], 0, ""});
    return entries;
}

std::vector<std::string> pathsOf(const FileEntries& entries) {
    std::vector<std::string> paths;
    for (const FileEntry& entry : entries) paths.push_back(entry.path);
    return paths;
}

// The path and size fields that loadCandidates looks up by name; the cases that rename either
// field make it show kWrongDatabase.
const std::vector<FieldDef> kFields = {{"文件路径与文件名", kFieldTypeText, 512}, {"文件大小", kFieldTypeInt64, 0}};
// Expected box texts: a missing file or a file that is not SQLite shows both messages, in this
// order; a database with other field names shows only the second.
constexpr const char* kOpenFailed = "打开数据库失败？未扫描过磁盘？被占用了？重启软件或电脑试试看。";
constexpr const char* kWrongDatabase = "打开的是否是扫描后的数据库？";

// A database file holding these records in this order, made with the record database itself.
std::string makeDatabase(RecordDatabase& db, const std::string& file,
                         const std::vector<std::pair<std::string, std::int64_t>>& records,
                         const std::vector<FieldDef>& fields = kFields) {
    // create, then open before adding, because addRecord writes into the open database; records
    // keep the given order, which is the order loadCandidates reads them in, and close lets the
    // loader open the file afresh.
    EXPECT_TRUE(db.create(file, fields));
    EXPECT_TRUE(db.open(file));
    for (const auto& [path, size] : records) EXPECT_TRUE(db.addRecord(path, size));
    db.close();
    return file;
}

// The paths stored in a database file, in record order; the database is closed again.
std::vector<std::string> storedPaths(RecordDatabase& db, const std::string& file) {
    std::vector<std::string> paths;
    EXPECT_TRUE(db.open(file));
    // Counts down from recordCount, reading the current record and then calling skip to advance;
    // the comma expression runs skip after each read, so no read follows the last skip.
    for (std::int64_t i = db.recordCount(); i > 0; --i, db.skip()) paths.push_back(std::get<std::string>(db.read("文件路径与文件名")));
    db.close();
    return paths;
}

std::vector<std::string> boxTexts(const testing::RecordingWindow& window) {
    std::vector<std::string> texts;
    for (const auto& box : window.messageBoxes()) {
        // Every box these tests expect is an OK-only box, so each one is checked for that kind
        // before its text is collected.
        EXPECT_EQ(box.kind, kBoxOk);
        texts.push_back(box.text);
    }
    return texts;
}

TEST(LoadCandidates, LoadsExistingFilesAndPurgesVanishedOnesForGood) {
    FinderFixture f;
    const std::string a = f.tree.writeFile("a", "aaa");
    const std::string c = f.tree.writeFile("c", "c");
    const std::string gone = f.tree.path("gone");
    const std::string db = makeDatabase(f.db, f.tree.path("sorted.db"), {{a, 3}, {gone, 2}, {c, 1}});
    // A leftover entry with mark 2 and group "1" must be gone afterwards: the list is replaced by
    // the loaded records, not appended to.
    FileEntries entries = {{"left over", 9, 2, "1"}};
    loadCandidates(db, entries, f.ctx);

    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, a);
    EXPECT_EQ(entries[0].size, 3);
    EXPECT_EQ(entries[1].path, c);
    EXPECT_EQ(entries[1].size, 1);
    for (const FileEntry& entry : entries) {
        EXPECT_EQ(entry.mark, 0);
        EXPECT_EQ(entry.group, "");
    }
    // Both counters equal 3: every record is counted, the vanished one included, so the bar ends
    // full.
    EXPECT_EQ(f.progress.phase, kLoadingSorted);
    EXPECT_EQ(f.progress.progressTotal, 3);
    EXPECT_EQ(f.progress.progressIndex, 3);
    EXPECT_TRUE(f.window.messageBoxes().empty());
    // Closed afterwards (it opens again) and without the vanished record.
    EXPECT_EQ(storedPaths(f.db, db), (std::vector<std::string>{a, c}));
}

TEST(LoadCandidates, AllVanishedLeavesNothingInListOrDatabase) {
    FinderFixture f;
    const std::string db = makeDatabase(f.db, f.tree.path("sorted.db"), {{f.tree.path("x"), 5}, {f.tree.path("y"), 5}});
    FileEntries entries;
    loadCandidates(db, entries, f.ctx);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(storedPaths(f.db, db).empty());
}

TEST(LoadCandidates, NoneOrOneRecordLoadsNothingSilently) {
    // With zero or one record the total still reports the record count, yet nothing is loaded, no
    // box appears and the single record stays in the database.
    for (std::size_t count : {0u, 1u}) {
        FinderFixture f;
        std::vector<std::pair<std::string, std::int64_t>> records;
        if (count == 1) records.emplace_back(f.tree.writeFile("only", "x"), 1);
        const std::string db = makeDatabase(f.db, f.tree.path("sorted.db"), records);
        FileEntries entries;
        loadCandidates(db, entries, f.ctx);
        EXPECT_TRUE(entries.empty());
        EXPECT_EQ(f.progress.progressTotal, static_cast<std::int64_t>(count));
        EXPECT_TRUE(f.window.messageBoxes().empty());
        EXPECT_EQ(storedPaths(f.db, db).size(), count);
    }
}

TEST(LoadCandidates, AnUnusableDatabaseShowsItsMessagesAndLoadsNothing) {
    struct Case {
        std::string name;
        std::vector<std::string> boxes;
    };
    const std::vector<Case> cases = {
        {"missing", {kOpenFailed, kWrongDatabase}},
        {"not a database", {kOpenFailed, kWrongDatabase}},
        {"other path field", {kWrongDatabase}},
        {"other size field", {kWrongDatabase}},
    };
    for (const Case& c : cases) {
        FinderFixture f;
        const std::string file = f.tree.path("sorted.db");
        const std::string x = f.tree.writeFile("x", "1"), y = f.tree.writeFile("y", "1");
        // "missing" writes nothing at all; "not a database" puts plain text under the database's
        // name.
        if (c.name == "not a database") f.tree.writeFile("sorted.db", "just some text, no SQLite here");
        if (c.name == "other path field")
            makeDatabase(f.db, file, {{x, 1}, {y, 1}}, {{"路径", kFieldTypeText, 512}, {"文件大小", kFieldTypeInt64, 0}});
        if (c.name == "other size field")
            makeDatabase(f.db, file, {{x, 1}, {y, 1}}, {{"文件路径与文件名", kFieldTypeText, 512}, {"大小", kFieldTypeInt64, 0}});
        FileEntries entries;
        loadCandidates(file, entries, f.ctx);
        EXPECT_TRUE(entries.empty()) << c.name;
        EXPECT_EQ(boxTexts(f.window), c.boxes) << c.name;
        // Whatever was opened has been closed again.
        if (c.name.starts_with("other")) {
            EXPECT_TRUE(f.db.open(file)) << c.name;
            f.db.close();
        }
    }
}

TEST(LoadCandidates, AStoppedJobLeavesTheDatabaseAsItWasAndShowsNothing) {
    FinderFixture f;
    const std::string a = f.tree.writeFile("a", "1");
    const std::string db = makeDatabase(f.db, f.tree.path("sorted.db"), {{a, 1}, {f.tree.path("gone"), 1}});
    // The stop is requested before either call, so the vanished record is not purged, the missing
    // database is not reported and both records remain.
    f.stopSource.request_stop();
    FileEntries entries;
    loadCandidates(db, entries, f.ctx);
    loadCandidates(f.tree.path("missing.db"), entries, f.ctx);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(f.window.messageBoxes().empty());
    EXPECT_EQ(storedPaths(f.db, db).size(), 2u);
}

// From a sorted database on disk, as the search leaves it, to the final list with groups.
TEST(ComparisonRun, FromSortedDatabaseToNumberedGroups) {
    FinderFixture f;
    const std::string dir = f.tree.makeDir("drive");
    // Each run file is 140001 bytes: 70000 equal bytes, one middle byte, 70000 more. All four
    // share one size and their ends, so only the middle byte separates a.00x from b.00x.
    const std::string ends(70000, 'e');
    std::vector<std::pair<std::string, std::int64_t>> files;
    auto add = [&](const std::string& name, const std::string& content) {
        files.emplace_back(f.tree.writeFile("drive/" + name, content), static_cast<std::int64_t>(content.size()));
    };
    add("a.001", ends + "1" + ends);
    add("a.002", ends + "2" + ends);
    add("b.001", ends + "1" + ends);
    add("b.002", ends + "2" + ends);
    // lonely has a size of its own and is dropped by the equal-size filter; other is 3000 bytes
    // like the twins but ends in "x"; the two same-size-only files match in size but not in
    // content, so neither gets a group.
    add("lonely", std::string(5000, 'l'));
    add("twin-1", std::string(3000, 't'));
    add("other", std::string(2999, 'o') + "x");
    add("twin-2", std::string(3000, 't'));
    add("same-size-only-1", std::string(100, 'p'));
    add("same-size-only-2", std::string(100, 'q'));
    // Recorded with size 3000 but never written, so loading purges it; that is why the sorted
    // database ends with one record fewer than files.
    files.emplace_back(dir + "vanished", 3000);

    const std::string staging = makeDatabase(f.db, f.tree.path("staging.db"), files);
    ASSERT_TRUE(f.db.open(staging));
    const std::string sorted = f.tree.path("sorted.db");
    ASSERT_TRUE(f.db.sortInto(sorted, "文件大小", false));
    f.db.close();

    FileEntries entries;
    loadCandidates(sorted, entries, f.ctx);
    ASSERT_FALSE(entries.empty());
    markEqualSizeNeighbours(entries, f.ctx);
    findDuplicates(entries, f.ctx);

    std::vector<std::string> found;
    for (const FileEntry& entry : entries) found.push_back(entry.path.substr(dir.size()) + ":" + entry.group);
    // Groups are numbered from 1; lonely, other and the same-size-only files appear nowhere
    // because no duplicate was found for them.
    EXPECT_EQ(found, (std::vector<std::string>{"a.001:1", "b.001:1", "a.002:2", "b.002:2", "twin-1:3", "twin-2:3"}));
    EXPECT_TRUE(f.window.messageBoxes().empty());
    EXPECT_EQ(storedPaths(f.db, sorted).size(), files.size() - 1);
}

TEST(MarkEqualSizeNeighbours, KeepsEntriesThatShareTheirSizeWithANeighbour) {
    // 2^32 + 5 and 5 agree in their low 32 bits; the case expecting nothing kept shows that sizes
    // are compared in full 64 bits.
    constexpr std::int64_t k4G = std::int64_t{1} << 32;
    struct Case {
        std::vector<std::int64_t> sizes;
        std::vector<std::string> kept;
        std::int64_t progressTotal;
    };
    // progressTotal is one less than the entry count, one step per neighbour comparison: 4 entries
    // give 3, 6 give 5, 1 gives 0. In {9, 9, 4, 6, 6, 6} the 4 matches neither neighbour and is
    // the only entry dropped.
    const std::vector<Case> cases = {
        {{3, 2, 2, 1}, {"E2", "E3"}, 3},
        {{5, 5, 5}, {"E1", "E2", "E3"}, 2},
        {{3, 2, 1}, {}, 2},
        {{7}, {}, 0},
        {{9, 9, 4, 6, 6, 6}, {"E1", "E2", "E4", "E5", "E6"}, 5},
        {{k4G + 5, 5}, {}, 1},
    };
    for (const Case& c : cases) {
        FinderFixture f;
        FileEntries entries = bySizes(c.sizes);
        markEqualSizeNeighbours(entries, f.ctx);
        EXPECT_EQ(pathsOf(entries), c.kept);
        // Every entry that is kept carries mark 1.
        for (const FileEntry& entry : entries) EXPECT_EQ(entry.mark, 1);
        EXPECT_EQ(f.progress.phase, kFilteringEqualSize);
        EXPECT_EQ(f.progress.progressTotal, c.progressTotal);
        EXPECT_EQ(f.progress.progressIndex, c.progressTotal);
    }
}

TEST(KeepMarked, DropsOtherMarksAndKeepsTheOrder) {
    FileEntries entries = bySizes({1, 2, 3, 4, 5});
    // keepMarked(1) keeps E1, E3 and E4 in their order; keeping mark 2 afterwards empties the
    // list, because no entry holds that mark.
    const int marks[] = {1, 0, 1, 1, 0};
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].mark = marks[i];
    keepMarked(entries, 1);
    EXPECT_EQ(pathsOf(entries), (std::vector<std::string>{"E1", "E3", "E4"}));
    keepMarked(entries, 2);
    EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace lanjing
