// The verdict cache in real searches: real files, a real python3, a real cache file. After each
// change between two searches the groups equal those of a full run without the cache, the
// changed files go to the script again, and with nothing changed no file content is read.
#include "finder/grouping.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include "finder/cached_search.h"
#include "finder/comparison_script.h"
#include "finder/finder_fixture.h"
#include "finder/verdict_cache.h"
#include "platform/paths.h"

namespace lanjing {
namespace {

using testing::FinderFixture;
using testing::readFile;

// Bytes this process has read so far (children that were waited for included).
std::int64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

std::int64_t coarseNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Lets the file clock move on, so that the files of the folder count as settled. A change time
// may run ahead of the coarse clock (the kernel stamps a file it has been asked about with the
// fine clock), so the wait lasts until the coarse clock has passed the newest change time.
void settle(const std::string& dir) {
    std::int64_t newest = coarseNow();
    if (DIR* folder = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            struct stat info {};
            if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            newest = std::max<std::int64_t>(newest, static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 +
                                                         info.st_ctim.tv_nsec);
        }
        ::closedir(folder);
    }
    while (coarseNow() <= newest) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// "name:group" of every entry left, in list order.
std::vector<std::string> groupsOf(const FileEntries& entries, const std::string& dir) {
    std::vector<std::string> result;
    for (const FileEntry& entry : entries) result.push_back(entry.path.substr(dir.size()) + ":" + entry.group);
    return result;
}

constexpr std::int64_t kRunSize = 200000;  // longer than both fingerprint ends together
constexpr std::int64_t kPairSize = 1000;

// Content of kRunSize bytes whose ends are shared by every variant, so that the ordering has to
// hash whole files to tell them apart.
std::string runContent(char middle) {
    std::string content(kRunSize, 'e');
    content[kRunSize / 2] = middle;
    return content;
}

struct CacheSearches : FinderFixture {
    std::string dir = tree.makeDir("data");
    std::string cachePath = tree.path("cache.sqlite");
    FileEntries input;

    CacheSearches() {
        // A run of four of one size: x1, x2, x4 alike, x3 not; then two pairs of two.
        for (const auto& [name, middle] : std::vector<std::pair<std::string, char>>{
                 {"x1", 'A'}, {"x2", 'A'}, {"x3", 'B'}, {"x4", 'A'}})
            input.push_back({tree.writeFile("data/" + name, runContent(middle)), kRunSize, 1, ""});
        input.push_back({tree.writeFile("data/y1", std::string(kPairSize, 'y')), kPairSize, 1, ""});
        input.push_back({tree.writeFile("data/y2", std::string(kPairSize, 'y')), kPairSize, 1, ""});
        input.push_back({tree.writeFile("data/z1", std::string(500, 'z')), 500, 1, ""});
        input.push_back({tree.writeFile("data/z2", std::string(499, 'z') + "!"), 500, 1, ""});
        settle(dir);
    }

    std::string scriptPath() const { return tempDir + kScriptFileName; }

    // One search of the current input; the script file of the run is left for a look.
    FileEntries search(bool withCache) {
        ::unlink(scriptPath().c_str());
        FileEntries entries = input;
        if (withCache) {
            VerdictCache cache(cachePath);
            EXPECT_TRUE(cache.usable());
            findDuplicates(entries, ctx, &cache);
        } else {
            findDuplicates(entries, ctx);
        }
        return entries;
    }

    std::string pathOf(const std::string& name) const { return dir + name; }
    void rename(const std::string& from, const std::string& to) {
        ASSERT_EQ(::rename(pathOf(from).c_str(), pathOf(to).c_str()), 0);
        for (FileEntry& entry : input)
            if (entry.path == pathOf(from)) entry.path = pathOf(to);
    }
};

TEST(CachedSearch, NothingChangedReadsNoContentAndRunsNoScript) {
    CacheSearches s;
    const FileEntries first = s.search(true);
    EXPECT_EQ(groupsOf(first, s.dir), (std::vector<std::string>{"x1:1", "x2:1", "x4:1", "y1:2", "y2:2"}));
    EXPECT_TRUE(pathExists(s.scriptPath()));

    const std::int64_t before = bytesReadSoFar();
    const FileEntries second = s.search(true);
    const std::int64_t read = bytesReadSoFar() - before;
    EXPECT_EQ(groupsOf(second, s.dir), groupsOf(first, s.dir));
    EXPECT_FALSE(pathExists(s.scriptPath()));
    // Only the cache file itself was read: less than a single candidate's content.
    EXPECT_LT(read, kRunSize);
    EXPECT_TRUE(s.window.messageBoxes().empty());
}

TEST(CachedSearch, ChangesBetweenSearchesAreComparedAgainAndGroupsEqualAFullRun) {
    struct Case {
        std::string name;
        std::function<void(CacheSearches&)> change;
        std::vector<std::string> judgedAgain;  // files that must be in the second script
    };
    const std::vector<Case> cases = {
        {"content changed, modification time put back",
         [](CacheSearches& s) {
             struct stat before {};
             ASSERT_EQ(::stat(s.pathOf("y2").c_str(), &before), 0);
             s.tree.writeFile("data/y2", std::string(kPairSize - 1, 'y') + "?");
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, s.pathOf("y2").c_str(), times, 0), 0);
             struct stat after {};
             ASSERT_EQ(::stat(s.pathOf("y2").c_str(), &after), 0);
             ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
             ASSERT_EQ(after.st_size, before.st_size);
         },
         {"y2"}},
        {"replaced by a file of equal size (new inode)",
         [](CacheSearches& s) {
             // z2 becomes a copy of z1: the pair judged different is now a duplicate.
             s.tree.writeFile("data/z2.new", std::string(500, 'z'));
             s.rename("z2.new", "z2");
         },
         {"z2"}},
        {"a file moved between two searches",
         [](CacheSearches& s) {
             s.tree.makeDir("data/sub");
             s.rename("x4", "sub/x4");
         },
         {"sub/x4"}},
        {"a file deleted",
         [](CacheSearches& s) {
             ::unlink(s.pathOf("x2").c_str());
             std::erase_if(s.input, [&](const FileEntry& e) { return e.path == s.pathOf("x2"); });
         },
         {}},
    };
    for (const Case& c : cases) {
        CacheSearches s;
        s.search(true);
        c.change(s);
        settle(s.dir);
        const FileEntries cached = s.search(true);
        const std::string script = readFile(s.scriptPath());
        const FileEntries full = s.search(false);
        EXPECT_EQ(groupsOf(cached, s.dir), groupsOf(full, s.dir)) << c.name;
        for (const std::string& name : c.judgedAgain)
            EXPECT_NE(script.find(pythonBytesLiteral(s.pathOf(name))), std::string::npos) << c.name << ": " << name;
        // Pairs of unchanged files are not judged again.
        EXPECT_EQ(script.find(pythonBytesLiteral(s.pathOf("y1"))) != std::string::npos,
                  std::find(c.judgedAgain.begin(), c.judgedAgain.end(), "y2") != c.judgedAgain.end())
            << c.name;
        EXPECT_TRUE(s.window.messageBoxes().empty()) << c.name;
    }
}

TEST(CachedSearch, AFailedComparisonIsNotRemembered) {
    CacheSearches s;
    s.ctx.python = "lanjing-no-such-python";
    EXPECT_TRUE(s.search(true).empty());
    EXPECT_EQ(s.window.messageBoxes().size(), 1u);
    s.ctx.python = "python3";
    const FileEntries second = s.search(true);
    EXPECT_EQ(groupsOf(second, s.dir), groupsOf(s.search(false), s.dir));
    EXPECT_EQ(groupsOf(second, s.dir).size(), 5u);
}

TEST(CachedSearch, FilesChangedInTheSearchesClockTickAreNotRemembered) {
    CacheSearches s;
    s.tree.writeFile("data/y2", std::string(kPairSize, 'y'));  // in a later tick than the others
    struct stat y2 {};
    ASSERT_EQ(::stat(s.pathOf("y2").c_str(), &y2), 0);
    const std::int64_t y2Changed = static_cast<std::int64_t>(y2.st_ctim.tv_sec) * 1000000000 + y2.st_ctim.tv_nsec;
    {
        // A search that began in the tick in which y2 was last changed.
        VerdictCache cache(s.cachePath);
        CachedSearch search(&cache, s.input, y2Changed);
        search.store();
    }
    VerdictCache cache(s.cachePath);
    VolumeNames volumes;
    // Exactly the files last changed in an earlier tick are remembered.
    for (const FileEntry& entry : s.input) {
        const FileIdentity identity = identifyFile(entry.path, volumes);
        EXPECT_EQ(cache.recall(identity).has_value(), identity.ctimeNs < y2Changed) << entry.path;
    }
    EXPECT_FALSE(cache.recall(identifyFile(s.pathOf("y2"), volumes)));
    EXPECT_TRUE(cache.recall(identifyFile(s.pathOf("x1"), volumes)));
}

}  // namespace
}  // namespace lanjing
