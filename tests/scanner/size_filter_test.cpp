// Size filter on real files: the threshold boundary, 64-bit sizes, one file reached by two
// paths, files that cannot be opened, progress and the stop request.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "scanner/size_filter.h"
#include "scanner/walk.h"
#include "scanner_fixture.h"
#include "support/temp_tree.h"

namespace lanjing {
namespace {

using testing::ScannerContext;
using testing::TempTree;

// One gibibyte; four of them are 2^32 bytes, one past the largest 32-bit unsigned value, so the
// sizes below need 64 bits.
constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

// The kept paths in the order the filter stored them, so that a test can check order as well as
// membership.
std::vector<std::string> keptPaths(const FileEntries& kept) {
    std::vector<std::string> paths;
    for (const FileEntry& entry : kept) paths.push_back(entry.path);
    return paths;
}

// A file of the given size without writing its bytes.
std::string makeSparse(const TempTree& tree, const std::string& name, std::int64_t size) {
    // The file gets its length from ftruncate alone, with no bytes written; O_TRUNC starts it
    // empty even if the name already exists.
    const std::string path = tree.path(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
}

// Sizes 999, 1000 and 1001 against a threshold of 1000: a size passes when it is at least the
// threshold, so only 999 is dropped.
TEST(SizeFilter, AFileOfExactlyTheThresholdPassesAndOneByteLessDoesNot) {
    TempTree tree;
    const std::string below = tree.writeFilled("below", 999, 'a');
    const std::string equal = tree.writeFilled("equal", 1000, 'b');
    const std::string above = tree.writeFilled("above", 1001, 'c');
    FileList files;
    // Walk order is kept; the sizes the walk saw are taken as they are.
    files.add(above, 1001);
    // The dropped file sits between the two kept ones, so the result must still read above, then
    // equal, in list order.
    files.add(below, 999);
    files.add(equal, 1000);

    // Threshold 1000, checked against the sizes given to add() above.
    ScannerContext s(1000);
    FileEntries kept;
    filterBySize(files, kept, s.ctx);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].path, above);
    EXPECT_EQ(kept[0].size, 1001);
    EXPECT_EQ(kept[1].path, equal);
    EXPECT_EQ(kept[1].size, 1000);
    // A newly kept entry starts with mark 0 and an empty group.
    for (const FileEntry& entry : kept) {
        EXPECT_EQ(entry.mark, 0);
        EXPECT_TRUE(entry.group.empty());
    }
}

// Files of 5 GiB + 3 and exactly 4 GiB, found by a real walk, so that sizes and thresholds past
// 2^32 are compared as 64-bit values.
TEST(SizeFilter, SizesOfFourGibibytesAndMoreAreSixtyFourBit) {
    TempTree tree;
    const std::int64_t big = 5 * kGiB + 3;
    makeSparse(tree, "big", big);
    makeSparse(tree, "just-below", 4 * kGiB);
    struct Case {
        std::int64_t threshold;
        std::vector<std::string> kept;
    };
    // With 4 GiB + 1 only big passes; with 4 GiB both pass because equal counts; with big + 1
    // neither does.
    for (const Case& c : {Case{4 * kGiB + 1, {tree.path("big")}},
                          Case{4 * kGiB, {tree.path("big"), tree.path("just-below")}},
                          Case{big + 1, {}}}) {
        ScannerContext s(c.threshold);
        FileList files;
        collectFiles({tree.root()}, files, s.ctx);
        FileEntries kept;
        filterBySize(files, kept, s.ctx);
        std::vector<std::string> paths = keptPaths(kept);
        // The walk follows the filesystem's directory order, so the paths are sorted before they
        // are compared.
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, c.kept) << c.threshold;
        // Each kept size is the file's full length, 5 GiB + 3 or 4 GiB, not a value cut down to 32
        // bits.
        for (const FileEntry& entry : kept) EXPECT_EQ(entry.size, entry.path == tree.path("big") ? big : 4 * kGiB);
    }
    EXPECT_EQ(querySize(tree.path("big")), big);
}

TEST(SizeFilter, OneFileReachedByTwoPathsIsKeptOnceUnderTheFirstPath) {
    TempTree tree;
    const std::string original = tree.writeFilled("a/original", 2048, 'x');
    tree.makeDir("b");
    const std::string hardLink = tree.path("b/hardlink");
    // A hard link is a second name for the same inode, so the walk and the filter both see it as
    // the same file as original.
    ASSERT_EQ(::link(original.c_str(), hardLink.c_str()), 0);
    tree.writeFilled("c/other", 2048, 'y');
    // The same folder once more as a second drive, reached through a link to it.
    ASSERT_EQ(::symlink(tree.path("a").c_str(), tree.path("again").c_str()), 0);

    // Threshold 1024, so every 2048-byte file passes on size.
    ScannerContext s(1024);
    const std::vector<std::string> expected{original, tree.path("c/other")};
    // The walk already lists each file once: the hard link and the folder reached again are left out.
    FileList files;
    collectFiles({tree.path("a"), tree.path("b"), tree.path("c"), tree.path("again")}, files, s.ctx);
    ASSERT_EQ(files.size(), 2u);
    FileEntries kept;
    filterBySize(files, kept, s.ctx);
    EXPECT_EQ(keptPaths(kept), expected);

    // The filter keeps one file once by itself, whatever list it is given.
    FileList twice;
    // original, hardLink and again/original are all one file; the filter keeps only the first,
    // original, and c/other.
    for (const std::string& path : {original, hardLink, tree.path("c/other"), tree.path("again/original")})
        twice.add(path, 2048);
    FileEntries once;
    filterBySize(twice, once, s.ctx);
    EXPECT_EQ(keptPaths(once), expected);
}

TEST(SizeFilter, FilesThatCannotBeOpenedAreDroppedSilently) {
    TempTree tree;
    const std::string target = tree.writeFilled("target", 4096, 't');
    const std::string vanished = tree.writeFilled("d/vanished", 4096, 'v');
    const std::string nowLink = tree.writeFilled("d/now-link", 4096, 'l');
    const std::string nowFifo = tree.writeFilled("d/now-fifo", 4096, 'f');
    const std::string kept = tree.writeFilled("d/kept", 4096, 'k');
    // All four files are exactly 4096 bytes, so any file that is dropped is dropped for what it
    // has become, not for its size.
    ScannerContext s(4096);
    FileList files;
    collectFiles({tree.path("d")}, files, s.ctx);
    ASSERT_EQ(files.size(), 4u);

    // Between the walk and the filter: one file goes, one becomes a link, one a FIFO.
    ASSERT_EQ(std::remove(vanished.c_str()), 0);
    // now-link becomes a link to a regular 4096-byte file; it is still dropped, so the filter does
    // not follow links.
    ASSERT_EQ(std::remove(nowLink.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), nowLink.c_str()), 0);
    // A FIFO is not a regular file, so the filter must drop it even though the walk listed it
    // under this path.
    ASSERT_EQ(std::remove(nowFifo.c_str()), 0);
    ASSERT_EQ(::mkfifo(nowFifo.c_str(), 0600), 0);

    FileEntries entries;
    filterBySize(files, entries, s.ctx);
    EXPECT_EQ(keptPaths(entries), (std::vector<std::string>{kept}));
    // Dropped files raise no message box.
    EXPECT_TRUE(s.window.messageBoxes().empty());
}

// Only the regular file reports its size; a link to it, a FIFO, a directory, a missing path and an
// empty path all give 0.
TEST(SizeFilter, QuerySizeOpensOnlyRegularFilesWithoutFollowingLinks) {
    TempTree tree;
    const std::string file = tree.writeFilled("file", 1234, 'f');
    ASSERT_EQ(::symlink(file.c_str(), tree.path("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0600), 0);
    tree.makeDir("dir");
    struct Case {
        std::string path;
        std::int64_t size;
    };
    for (const Case& c : {Case{file, 1234}, Case{tree.path("link"), 0}, Case{tree.path("fifo"), 0},
                          Case{tree.path("dir"), 0}, Case{tree.path("missing"), 0}, Case{"", 0}})
        EXPECT_EQ(querySize(c.path), c.size) << c.path;
}

// All three files count towards total and index; the current path ends on "2", the only file of at
// least 100 bytes.
TEST(SizeFilter, ProgressCountsEveryFileAndShowsTheLastKeptPath) {
    TempTree tree;
    FileList files;
    files.add(tree.writeFilled("1", 10, 'a'), 10);
    files.add(tree.writeFilled("2", 500, 'b'), 500);
    files.add(tree.writeFilled("3", 10, 'c'), 10);

    ScannerContext s(100);
    s.progress.setCurrentPath("before");
    FileEntries kept;
    filterBySize(files, kept, s.ctx);
    EXPECT_EQ(s.progress.phase, kFilteringBySize);
    EXPECT_EQ(s.progress.progressTotal, 3);
    EXPECT_EQ(s.progress.progressIndex, 3);
    EXPECT_EQ(s.progress.currentPath(), tree.path("2"));

    // At threshold 1000 nothing passes, so the current path keeps the value it had before the
    // call.
    ScannerContext none(1000);
    none.progress.setCurrentPath("before");
    FileEntries nothing;
    filterBySize(files, nothing, none.ctx);
    EXPECT_TRUE(nothing.empty());
    EXPECT_EQ(none.progress.currentPath(), "before");
}

// The stop is requested before the call, so not even the first file is counted or kept.
TEST(SizeFilter, AStopRequestEndsTheFilterAtOnce) {
    TempTree tree;
    FileList files;
    files.add(tree.writeFilled("1", 10, 'a'), 10);
    ScannerContext s(1);
    s.stopSource.request_stop();
    FileEntries kept;
    filterBySize(files, kept, s.ctx);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(s.progress.progressIndex, 0);
}

}  // namespace
}  // namespace lanjing
