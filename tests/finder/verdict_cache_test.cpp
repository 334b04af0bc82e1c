// The verdict cache file: what it recalls for an identity, how long it keeps files, and what
// happens to a damaged, foreign or locked file (set aside, a new one made, the search in full).
#include "finder/verdict_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "finder/finder_fixture.h"
#include "finder/grouping.h"
#include "platform/paths.h"

namespace lanjing {
namespace {

using testing::FinderFixture;
using testing::readFile;
using testing::TempTree;

// The volume and both nanosecond times are fixed, so identities differ only by inode and size
// unless a test changes a field afterwards.
FileIdentity identity(std::uint64_t inode, std::int64_t size = 1000) {
    return FileIdentity{true, "uuid:test", inode, size, 1700000000123456789, 1700000000223456789};
}

// Every field is derived from the inode, so a recall can be checked against known numbers. For
// inode 7: fingerprint {7, ~7}, whole {21, 35}, version 107, partner version 108, verdict 1.
RememberedFile rememberedFile(std::uint64_t inode) {
    RememberedFile file;
    file.identity = identity(inode);
    file.keys.fingerprintKnown = true;
    file.keys.fingerprint = {inode, ~inode};
    file.keys.wholeKnown = true;
    file.keys.whole = {inode * 3, inode * 5};
    file.version = static_cast<std::int64_t>(inode) + 100;
    file.paired = true;
    file.partnerVersion = static_cast<std::int64_t>(inode) + 101;
    file.verdict = 1;
    return file;
}

// Works on the raw database file, outside VerdictCache, to plant content the cache did not write.
// A failed open ends the helper early through ASSERT_EQ.
void sql(const std::string& path, const char* statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The first cache lives in its own scope, so it is closed before the second opens the same file;
// the recall must therefore come from what was stored, not from memory.
TEST(VerdictCache, RecallsOnlyTheExactIdentity) {
    TempTree tree;
    const std::string path = tree.path("cache.sqlite");
    {
        VerdictCache cache(path);
        ASSERT_TRUE(cache.usable());
        // A fresh file has nothing set aside, so the set-aside path is empty.
        EXPECT_TRUE(cache.setAsidePath().empty());
        ASSERT_TRUE(cache.remember({rememberedFile(7)}));
    }
    VerdictCache cache(path);
    const auto found = cache.recall(identity(7));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->keys.fingerprint, (ContentKeys::Digest{7, ~std::uint64_t{7}}));
    EXPECT_EQ(found->keys.whole, (ContentKeys::Digest{21, 35}));
    EXPECT_EQ(found->version, 107);
    // Recalling a file also sets lastVersion to that file's version.
    EXPECT_EQ(cache.lastVersion(), 107);
    EXPECT_TRUE(found->paired);
    EXPECT_EQ(found->partnerVersion, 108);
    EXPECT_EQ(found->verdict, 1);

    struct Case {
        std::string name;
        FileIdentity changed;
    };
    // Each case changes one field of the stored identity, or marks it unknown, and each must miss.
    std::vector<Case> cases = {{"other inode", identity(8)}, {"other size", identity(7, 1001)}};
    cases.push_back({"other filesystem", identity(7)});
    cases.back().changed.volume = "uuid:other";
    cases.push_back({"other modification time", identity(7)});
    cases.back().changed.mtimeNs += 1;
    cases.push_back({"other change time", identity(7)});
    cases.back().changed.ctimeNs += 1;
    cases.push_back({"unknown identity", identity(7)});
    cases.back().changed.known = false;
    for (const Case& c : cases) EXPECT_FALSE(cache.recall(c.changed)) << c.name;
}

// Returns -1 when the open, the prepare or the first step does not yield a row. It reads the
// cache's contents table directly.
std::int64_t scalarOf(const std::string& path, const char* query) {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, query, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

TEST(VerdictCache, CopiesShareOneStoredCopyOfTheirKeys) {
    TempTree tree;
    const std::string path = tree.path("cache.sqlite");
    // Three copies with equal keys, and a fourth file whose fingerprint alone is the same.
    std::vector<RememberedFile> files = {rememberedFile(1), rememberedFile(2), rememberedFile(3), rememberedFile(4)};
    for (RememberedFile& file : files) file.keys = rememberedFile(1).keys;
    files[3].keys.whole = {9, 9};
    const auto recallAll = [&](VerdictCache& cache, const std::vector<RememberedFile>& expected) {
        std::vector<RememberedFile> found;
        for (const RememberedFile& file : expected) {
            const auto recalled = cache.recall(file.identity);
            EXPECT_TRUE(recalled) << file.identity.inode;
            if (!recalled) continue;
            EXPECT_EQ(recalled->keys.fingerprint, file.keys.fingerprint) << file.identity.inode;
            EXPECT_EQ(recalled->keys.whole, file.keys.whole) << file.identity.inode;
            EXPECT_TRUE(recalled->keys.wholeKnown) << file.identity.inode;
            found.push_back(*recalled);
        }
        return found;
    };
    // Search 1 recalls nothing and remembers the files as built. Search 2 recalls all four and
    // remembers exactly what came back.
    for (int search = 1; search <= 2; ++search) {
        // The repeat search passes back what it recalled: the shared row is used again, not copied.
        VerdictCache cache(path);
        std::vector<RememberedFile> recalled = recallAll(cache, search == 1 ? std::vector<RememberedFile>{} : files);
        ASSERT_TRUE(cache.remember(search == 1 ? files : recalled));
        recallAll(cache, files);
    }
    // One row after both searches: file 4, whose whole keys no one shares, adds none. A max(id) of
    // 1 shows search 2 reused the first row rather than inserting and deleting another.
    EXPECT_EQ(scalarOf(path, "SELECT count(*) FROM contents"), 1);
    EXPECT_EQ(scalarOf(path, "SELECT max(id) FROM contents"), 1);
    {
        // The third copy is not searched; the second changed and has keys of its own now.
        VerdictCache cache(path);
        // The third copy is left out of this search, and the second copy's whole keys become {7,
        // 7}, so only the first copy still holds the shared keys among those searched.
        std::vector<RememberedFile> searched = {files[0], files[1], files[3]};
        searched[1].keys.whole = {7, 7};
        ASSERT_TRUE(cache.remember(searched));
        recallAll(cache, searched);
        // The row the third copy refers to stays as long as the copy is remembered.
        recallAll(cache, {files[2]});
        // From here on the third copy is never searched again.
        files = searched;
    }
    // Ten more searches without the third copy are enough for it to be forgotten. Its shared row
    // goes with it, because no remembered file refers to that row any longer.
    for (int search = 0; search < 10; ++search) {
        VerdictCache cache(path);
        ASSERT_TRUE(cache.remember(files));
    }
    // Every file has keys no other shares; the shared row went with the last file that used it.
    EXPECT_EQ(scalarOf(path, "SELECT count(*) FROM contents"), 0);
    VerdictCache cache(path);
    recallAll(cache, files);
}

TEST(VerdictCache, FilesNotSeenForTenSearchesAreDropped) {
    TempTree tree;
    VerdictCache cache(tree.path("cache.sqlite"));
    // Both files are seen in search 1.
    ASSERT_TRUE(cache.remember({rememberedFile(1), rememberedFile(2)}));
    // Searches 2 to 10 see only file 2, which is nine searches without file 1.
    for (int search = 2; search <= 10; ++search) ASSERT_TRUE(cache.remember({rememberedFile(2)}));
    // Nine searches without file 1: still there.
    EXPECT_TRUE(cache.recall(identity(1)));
    // Search 11 is the tenth without file 1, and it drops file 1. File 2 was seen each time, so it
    // stays; the counts are 11 searches and 1 file.
    ASSERT_TRUE(cache.remember({rememberedFile(2)}));
    // The tenth: gone; file 2, seen every time, stays.
    EXPECT_FALSE(cache.recall(identity(1)));
    EXPECT_TRUE(cache.recall(identity(2)));
    EXPECT_EQ(cache.searchCount(), 11);
    EXPECT_EQ(cache.fileCount(), 1);
}

TEST(VerdictCache, FilesystemNumbersOfForgottenFilesAreGivenAgain) {
    // The cache numbers up to 255 filesystems; a file on one more is not remembered until the
    // files of a filesystem that is no longer searched have been forgotten.
    TempTree tree;
    VerdictCache cache(tree.path("cache.sqlite"));
    std::vector<RememberedFile> many;
    // Fills all 255 filesystem numbers in search 1, one file on each.
    for (int volume = 1; volume <= 255; ++volume) {
        many.push_back(rememberedFile(1));
        many.back().identity.volume = "fsid:" + std::to_string(volume);
    }
    ASSERT_TRUE(cache.remember(many));
    RememberedFile later = rememberedFile(5);
    later.identity.volume = "uuid:later";
    // Searches 2 to 11 accept the later file without error but do not store it. At search 11 the
    // 255 files have gone ten searches unseen and are dropped, yet the later file is still missing
    // that same search.
    for (int search = 2; search <= 11; ++search) {
        ASSERT_TRUE(cache.remember({later}));
        EXPECT_FALSE(cache.recall(later.identity)) << search;
    }
    EXPECT_EQ(cache.fileCount(), 0);
    // Search 12 finds a number free, so the later file is stored.
    ASSERT_TRUE(cache.remember({later}));
    EXPECT_TRUE(cache.recall(later.identity));
    EXPECT_EQ(cache.fileCount(), 1);
}

TEST(VerdictCache, AFileTheCacheCannotKeyIsLeftOutAndTheRestStored) {
    TempTree tree;
    VerdictCache cache(tree.path("cache.sqlite"));
    // Neither the huge inode nor a version of 0 is stored. remember still reports success and
    // keeps file 2, so one bad file does not cost the others.
    RememberedFile huge = rememberedFile(std::uint64_t{1} << 60);
    RememberedFile unnumbered = rememberedFile(3);
    unnumbered.version = 0;
    ASSERT_TRUE(cache.remember({huge, unnumbered, rememberedFile(2)}));
    EXPECT_FALSE(cache.recall(huge.identity));
    EXPECT_FALSE(cache.recall(unnumbered.identity));
    EXPECT_TRUE(cache.recall(identity(2)));
    EXPECT_EQ(cache.fileCount(), 1);
}

TEST(VerdictCache, AnUnusableCacheRecallsNothingAndTheSearchRunsInFull) {
    FinderFixture f;
    // The folder does not exist, so the cache file cannot be created.
    VerdictCache cache(f.tree.path("no-such-folder/cache.sqlite"));
    EXPECT_FALSE(cache.usable());
    EXPECT_FALSE(cache.recall(identity(1)));
    // remember reports failure here, while the usable caches above report success.
    EXPECT_FALSE(cache.remember({rememberedFile(1)}));
    FileEntries entries = {{f.tree.writeFile("a", "same"), 4, 1, ""}, {f.tree.writeFile("b", "same"), 4, 1, ""}};
    // The search still compares by content, so both files holding "same" stay listed.
    findDuplicates(entries, f.ctx, &cache);
    EXPECT_EQ(entries.size(), 2u);
}

TEST(VerdictCache, ADamagedForeignOrLockedFileIsSetAsideAndTheSearchRunsInFull) {
    struct Case {
        std::string name;
        // Makes the bad file at path; returns what must keep it from being used (a held lock).
        std::function<sqlite3*(const std::string& path)> make;
    };
    const std::vector<Case> cases = {
        {"not a database",
         [](const std::string& path) {
             // 5000 bytes of text, which SQLite cannot read as a database.
             std::ofstream(path) << std::string(5000, 'x');
             return nullptr;
         }},
        {"another program's database",
         [](const std::string& path) {
             // A valid SQLite file whose tables are not the cache's.
             sql(path, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('mine');");
             return nullptr;
         }},
        {"our layout with another version",
         [](const std::string& path) {
             { VerdictCache cache(path); }
             sql(path, "PRAGMA user_version=99;");
             return nullptr;
         }},
        {"damaged pages",
         [](const std::string& path) {
             {
                 VerdictCache cache(path);
                 std::vector<RememberedFile> files;
                 // 2000 files make the database span many pages, so the overwrite below hits real
                 // table data.
                 for (std::uint64_t inode = 1; inode <= 2000; ++inode) files.push_back(rememberedFile(inode));
                 cache.remember(files);
             }
             // Everything after the first page becomes garbage.
             std::string bytes = readFile(path);
             // The first 4096 bytes are kept, so the file still opens as a database and the damage
             // shows only when other pages are read.
             std::fill(bytes.begin() + 4096, bytes.end(), '\xA5');
             std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
             return nullptr;
         }},
        {"locked by someone else",
         [](const std::string& path) {
             { VerdictCache cache(path); }
             sqlite3* other = nullptr;
             sqlite3_open(path.c_str(), &other);
             // An exclusive transaction on a second connection blocks the cache. The handle is
             // returned so the lock holds until the search has finished.
             EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
             return other;
         }},
    };
    for (const Case& c : cases) {
        FinderFixture f;
        const std::string path = f.tree.path("cache.sqlite");
        sqlite3* holder = c.make(path);
        // Snapshot of the bad file, to compare with what gets set aside.
        const std::string before = readFile(path);
        FileEntries entries = {{f.tree.writeFile("a", "same"), 4, 1, ""}, {f.tree.writeFile("b", "same"), 4, 1, ""},
                               {f.tree.writeFile("c", "diff"), 4, 1, ""}};
        {
            VerdictCache cache(path);
            // Even after every kind of bad file the cache is usable: the old file has been moved
            // aside and a new one made. A search count of 1 shows the new file starts empty.
            EXPECT_TRUE(cache.usable()) << c.name;
            EXPECT_EQ(cache.setAsidePath(), path + kSetAsideSuffix) << c.name;
            findDuplicates(entries, f.ctx, &cache);
            EXPECT_EQ(cache.searchCount(), 1) << c.name;
        }
        // a and b hold equal content and stay listed; c differs and is dropped.
        EXPECT_EQ(entries.size(), 2u) << c.name;
        EXPECT_TRUE(f.window.messageBoxes().empty()) << c.name;
        // The set-aside file is byte for byte the file that was there before.
        EXPECT_EQ(readFile(path + kSetAsideSuffix), before) << c.name;
        // Releases the lock before the file is opened again.
        if (holder) sqlite3_close(holder);
        // The new file is ours and opens cleanly the next time.
        VerdictCache again(path);
        EXPECT_TRUE(again.usable()) << c.name;
        EXPECT_TRUE(again.setAsidePath().empty()) << c.name;
    }
}

}  // namespace
}  // namespace lanjing
