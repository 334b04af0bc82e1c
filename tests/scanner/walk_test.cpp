// Directory walk and file listing on real temporary trees: the breadth-first order, what is
// listed and what never is, other mounts, progress and the alignment of the status label.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>
#include <filesystem>

#include "job/control_names.h"
#include "scanner/directory_tree.h"
#include "scanner/level_reader.h"
#include "scanner/walk.h"
#include "scanner_fixture.h"
#include "support/private_mounts.h"
#include "support/temp_tree.h"
#include "support/unprivileged_child.h"

namespace lanjing {
namespace {

using testing::namesInOrder;
using testing::pathsOf;
using testing::ScannerContext;
using testing::TempTree;
using testing::enterPrivateMountNamespace;
using testing::MountGuard;
using testing::mountTmpfs;
using testing::handToUnprivilegedUser;
using testing::runUnprivileged;

// A drive text as the mount table gives it: the folder without its trailing "/".
std::string driveText(const TempTree& tree) {
    std::string root = tree.root();
    root.pop_back();
    return root;
}

// lstat does not follow links, so a symbolic link to a directory counts as not a directory, and a
// name that cannot be examined counts as not a directory too.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The subdirectories of dir (a directory text) in enumeration order.
std::vector<std::string> subdirsInOrder(const std::string& dir) {
    std::vector<std::string> out;
    // Names are appended directly to dir, so dir must end in "/"; each result gets its own "/" so
    // it can be fed back into this helper.
    for (const std::string& name : namesInOrder(dir))
        if (isDirectory(dir + name)) out.push_back(dir + name + "/");
    return out;
}

std::vector<std::string> filesInOrder(const std::string& dir) {
    std::vector<std::string> out;
    // Links and special files count as files here as well, so the tests that compare against this
    // helper build trees of plain files and directories only.
    for (const std::string& name : namesInOrder(dir))
        if (!isDirectory(dir + name)) out.push_back(dir + name);
    return out;
}

// The status label alignment calls as the recording window notes them: 0 is left, and 1 is the
// centred label that marks the turn to a drive's files.
const std::string kAlignLeft = std::string("alignment ") + controls::kLabel1 + " 0";
const std::string kAlignCentre = std::string("alignment ") + controls::kLabel1 + " 1";

TEST(Walk, DirectoriesComeLevelByLevelGroupedByParentAndTheRootsFilesLast) {
    TempTree tree;
    // Each file holds its own name as content, and parent folders such as A/X are made by
    // writeFile itself.
    for (const char* file : {"r.txt", "A/a.txt", "B/b.txt", "A/X/x.txt", "A/Y/y.txt", "B/Z/z.txt"})
        tree.writeFile(file, file);
    const std::string drive = driveText(tree);

    // Children of the root in enumeration order, then the children of each in that order.
    const std::vector<std::string> level1 = subdirsInOrder(tree.root());
    // The expectation follows enumeration order, not sorted order, so it holds whatever order the
    // filesystem returns.
    ASSERT_EQ(level1.size(), 2u);
    std::vector<std::string> expectedDirs = level1;
    for (const std::string& parent : level1)
        for (const std::string& child : subdirsInOrder(parent)) expectedDirs.push_back(child);

    ScannerContext s;
    // A value the walk must overwrite, so an unchanged current path would be caught.
    s.progress.setCurrentPath("before");
    std::vector<std::string> dirs{"stale"};
    // Five directories: A, B, A/X, A/Y and B/Z; the stale entry must be gone, so the output is
    // replaced rather than appended to.
    EXPECT_EQ(listDirectories(drive, dirs, s.ctx), 5u);
    EXPECT_EQ(dirs, expectedDirs);
    // The last directory with subdirectories was the second child of the root.
    EXPECT_EQ(s.progress.currentPath(), expectedDirs.back());

    // Files come directory by directory in walk order, and the root's own file r.txt comes after
    // all of them.
    std::vector<std::string> expectedFiles;
    for (const std::string& dir : expectedDirs)
        for (const std::string& file : filesInOrder(dir)) expectedFiles.push_back(file);
    expectedFiles.push_back(tree.root() + "r.txt");

    FileList files;
    // This entry must vanish too, so collectFiles starts from an empty list.
    files.add("stale", 1);
    EXPECT_EQ(collectFiles({drive}, files, s.ctx), 6u);
    EXPECT_EQ(pathsOf(files), expectedFiles);
    EXPECT_EQ(s.progress.phase, kListingFiles);
    EXPECT_EQ(s.progress.progressTotal, 6);  // five directories and the drive itself
    // At the end the index has reached the total.
    EXPECT_EQ(s.progress.progressIndex, 6);
    // One drive gives exactly one left alignment, then one centred alignment when its files are
    // taken.
    EXPECT_EQ(s.window.calls(), (std::vector<std::string>{kAlignLeft, kAlignCentre}));
}

// A window that runs a step of the test when the walk turns to the files of a root (the status
// label becomes centred), and notes the progress at that moment.
class PhaseWindow : public testing::RecordingWindow {
public:
    // progress is held by reference, so the state it reads must outlive the window.
    PhaseWindow(ProgressState& progress, std::function<void()> atFiles)
        : progress_(progress), atFiles_(std::move(atFiles)) {}
    void setAlignment(const std::string& label, int alignment) override {
        // The base class still records the call, so calls() keeps listing it.
        RecordingWindow::setAlignment(label, alignment);
        // Only the centred turn, the start of a root's files, takes a snapshot and runs the step.
        if (alignment != 1) return;
        seen.push_back({progress_.phase, progress_.progressIndex, progress_.progressTotal});
        atFiles_();
    }
    std::vector<std::array<std::int64_t, 3>> seen;  // phase, index and total at each turn

private:
    ProgressState& progress_;
    std::function<void()> atFiles_;
};

TEST(Walk, FileSizesAreTakenAfterTheDirectoriesWithProgressCountingDirectories) {
    TempTree tree;
    tree.writeFilled("A/a", 4, 'a');
    tree.writeFilled("A/X/x", 10, 'x');
    tree.writeFilled("B/gone", 10, 'g');
    tree.writeFilled("C/early", 1, 'e');
    tree.makeDir("D");

    // The threshold is 5 bytes, the same as the sizeThreshold of the context built below.
    ScannerContext s(5);
    // When the directories are known, one file grows past the threshold and one goes. A
    // directory that held no file then is not read again.
    PhaseWindow window(s.progress, [&] {
        tree.writeFilled("A/a", 10, 'a');
        ASSERT_EQ(::unlink(tree.path("B/gone").c_str()), 0);
        tree.writeFilled("D/unread", 10, 'u');
    });
    // A copy of the scanner context with only the window swapped; designated initializers must
    // follow the declaration order of JobContext's fields.
    JobContext withPhases{.progress = s.progress, .window = window, .db = s.db, .stop = s.ctx.stop,
                          .sizeThreshold = 5, .tempDir = {}, .python = "python3", .excludedFolders = {}};
    FileList files;
    collectFiles({driveText(tree)}, files, withPhases);
    std::vector<std::pair<std::string, std::int64_t>> listed;
    for (std::size_t i = 0; i < files.size(); ++i) listed.emplace_back(files.path(i), files.walkSize(i));
    // Sorted, because this test checks sizes and membership, not order.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::int64_t>>{{tree.path("A/X/x"), 10},
                                                                         {tree.path("A/a"), 10}}));
    // The three seen are A/a, A/X/x and C/early (1 byte, below 5); B/gone has vanished and
    // D/unread is never read.
    EXPECT_EQ(files.seenCount(), 3u);  // the small one is counted, not listed
    // Phase 1 starts at 0 of the five directories and the drive, and ends with all of them.
    EXPECT_EQ(window.seen, (std::vector<std::array<std::int64_t, 3>>{{kListingFiles, 0, 6}}));
    EXPECT_EQ(s.progress.progressIndex, 6);
    EXPECT_EQ(s.progress.progressTotal, 6);
}

// A plain single-threaded breadth-first walk over the names as the filesystem returns them.
struct ReferenceWalk {
    // The number of directories found at each depth; a depth that finds none adds no entry.
    std::vector<std::size_t> levelSizes;
    // Every directory below the root, breadth first, each text ending in "/".
    std::vector<std::string> dirs;
    std::vector<std::pair<std::string, std::int64_t>> files;  // path and size, the root's own last
    // Every file examined, whatever its size.
    std::size_t seenFiles = 0;
    // The last subdirectory of the last directory that had any, which is what the walk leaves as
    // the current path.
    std::string currentPath;
};

// Files below threshold are left out of the files (and counted in seenFiles).
ReferenceWalk referenceWalk(const std::string& root, std::int64_t threshold = 1) {
    ReferenceWalk walk;
    // The root's files are held back so they can be appended after all the others.
    std::vector<std::pair<std::string, std::int64_t>> rootFiles;
    std::vector<std::string> level{root};
    while (!level.empty()) {
        std::vector<std::string> next;
        for (const std::string& dir : level) {
            const std::vector<std::string> subdirs = subdirsInOrder(dir);
            next.insert(next.end(), subdirs.begin(), subdirs.end());
            if (!subdirs.empty()) walk.currentPath = subdirs.back();
            for (const std::string& file : filesInOrder(dir)) {
                struct stat st {};
                EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
                ++walk.seenFiles;
                // With the default threshold of 1, empty files are counted but not kept.
                if (st.st_size >= threshold) (dir == root ? rootFiles : walk.files).emplace_back(file, st.st_size);
            }
        }
        // The final pass over the deepest level finds nothing and adds no size.
        if (!next.empty()) walk.levelSizes.push_back(next.size());
        walk.dirs.insert(walk.dirs.end(), next.begin(), next.end());
        level = std::move(next);
    }
    walk.files.insert(walk.files.end(), rootFiles.begin(), rootFiles.end());
    return walk;
}

// An uneven tree: directories with from none to many subdirectories and files, empty ones among
// them, so that the wide levels split into batches of differing weight.
void growUnevenTree(const TempTree& tree, const std::string& dir, int depth, unsigned& seed) {
    // A fixed pseudo-random sequence from seed; seed is shared by reference across the recursion,
    // so a given start value always grows the same tree.
    const auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    // Up to 4 files per directory, each 0 to 49 bytes long.
    const unsigned files = next(5);
    for (unsigned f = 0; f < files; ++f) tree.writeFilled(dir + "f" + std::to_string(f), next(50), 'x');
    if (depth == 0) return;
    // The top level has exactly 5 subdirectories, depth 3 has 3 to 8, depth 2 has 0 to 8, depth 1
    // has 0 to 6, and depth 0 has none.
    const unsigned subdirs = depth == 4 ? 5 : depth == 3 ? 3 + next(6) : next(depth == 2 ? 9 : 7);
    for (unsigned d = 0; d < subdirs; ++d) {
        // Paths are relative to the tree's root; the top call passes "" so the first level becomes
        // "d0/", "d1/" and so on.
        const std::string sub = dir + "d" + std::to_string(d) + "/";
        tree.makeDir(sub);
        growUnevenTree(tree, sub, depth - 1, seed);
    }
}

TEST(Walk, AWideAndDeepTreeListsInExactlyTheOrderOfAPlainWalk) {
    TempTree tree;
    // A fixed seed keeps the level widths, and so the asserts below, the same on every run.
    unsigned seed = 7;
    growUnevenTree(tree, "", 4, seed);
    const ReferenceWalk expected = referenceWalk(tree.root());
    // Levels narrow enough for one thread and levels wide enough for two.
    ASSERT_LT(expected.levelSizes.front(), kTwoThreadLevel);
    // The widest level is more than eight times the two-thread width, so the walk runs its
    // wide-level path.
    ASSERT_GT(*std::max_element(expected.levelSizes.begin(), expected.levelSizes.end()), 8 * kTwoThreadLevel);

    ScannerContext s;
    std::vector<std::string> dirs;
    EXPECT_EQ(listDirectories(driveText(tree), dirs, s.ctx), expected.dirs.size());
    EXPECT_EQ(dirs, expected.dirs);
    EXPECT_EQ(s.progress.currentPath(), expected.currentPath);

    // Only the files of at least the threshold are kept, in walk order; the others are counted.
    for (const std::int64_t threshold : {std::int64_t{1}, std::int64_t{25}, std::int64_t{49}}) {
        const ReferenceWalk kept = referenceWalk(tree.root(), threshold);
        ScannerContext t(threshold);
        t.progress.setCurrentPath("before");
        FileList files;
        EXPECT_EQ(collectFiles({driveText(tree)}, files, t.ctx), kept.files.size());
        std::vector<std::pair<std::string, std::int64_t>> listed;
        for (std::size_t i = 0; i < files.size(); ++i) listed.emplace_back(files.path(i), files.walkSize(i));
        EXPECT_EQ(listed, kept.files) << threshold;
        // The seen count does not depend on the threshold, so the unfiltered walk's count serves
        // for every pass.
        EXPECT_EQ(files.seenCount(), expected.seenFiles);
        EXPECT_EQ(t.progress.currentPath(), expected.currentPath);
        // The total counts every directory plus the drive itself.
        EXPECT_EQ(t.progress.progressTotal, static_cast<std::int64_t>(expected.dirs.size()) + 1);
        EXPECT_EQ(t.progress.progressIndex, t.progress.progressTotal);
    }
}

TEST(Walk, ADriveWithoutSubdirectoriesListsItsFilesAndLeavesTheCurrentPath) {
    TempTree tree;
    tree.writeFilled("one", 3, 'a');
    // A second size, so that each size is checked against its own file.
    tree.writeFilled("two", 70000, 'b');
    const std::string drive = driveText(tree);

    ScannerContext s;
    s.progress.setCurrentPath("before");
    std::vector<std::string> dirs;
    // No subdirectories at all; the return value counts directories, not files.
    EXPECT_EQ(listDirectories(drive, dirs, s.ctx), 0u);

    FileList files;
    ASSERT_EQ(collectFiles({drive}, files, s.ctx), 2u);
    EXPECT_EQ(pathsOf(files), filesInOrder(tree.root()));
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(files.walkSize(i), files.path(i) == tree.root() + "one" ? 3 : 70000);
    // No directory had subdirectories, so nothing replaced the current path, as in the reference
    // walk.
    EXPECT_EQ(s.progress.currentPath(), "before");
    // The drive alone makes up the progress.
    EXPECT_EQ(s.progress.progressTotal, 1);
    EXPECT_EQ(s.progress.progressIndex, 1);
}

TEST(Walk, HiddenEntriesAreListedButDotAndDotDotNeverAre) {
    TempTree tree;
    tree.writeFile(".hidden", "h");
    tree.writeFile(".config/.inner", "i");
    tree.writeFile("plain/file", "p");
    const std::string drive = driveText(tree);

    ScannerContext s;
    std::vector<std::string> dirs;
    listDirectories(drive, dirs, s.ctx);
    // Sorted, since only which entries appear is checked here.
    std::sort(dirs.begin(), dirs.end());
    EXPECT_EQ(dirs, (std::vector<std::string>{tree.root() + ".config/", tree.root() + "plain/"}));

    FileList files;
    collectFiles({drive}, files, s.ctx);
    std::vector<std::string> paths = pathsOf(files);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{tree.root() + ".config/.inner", tree.root() + ".hidden",
                                               tree.root() + "plain/file"}));
}

TEST(Walk, SubdirectoriesAndFilesOfOneDirectory) {
    TempTree tree;
    tree.makeDir("d1");
    tree.makeDir("d2");
    tree.writeFilled("f", 5, 'x');

    std::vector<std::string> subdirs{"stale"};
    // Takes the directory text without its slash; the stale entry must be replaced by exactly the
    // two subdirectories.
    EXPECT_EQ(listSubdirectories(driveText(tree), subdirs), 2u);
    EXPECT_EQ(subdirs, subdirsInOrder(tree.root()));

    FileList found;
    found.add("stale", 0);
    // Takes the root with its slash and lists only that directory's own files, with their sizes.
    EXPECT_EQ(listFiles(tree.root(), found), 1u);
    EXPECT_EQ(pathsOf(found), (std::vector<std::string>{tree.root() + "f"}));
    EXPECT_EQ(found.walkSize(0), 5);
}

TEST(Walk, AnUnreadableDirectoryContributesNothingAndRaisesNothing) {
    TempTree tree;
    tree.writeFile("open/a", "a");
    tree.writeFile("locked/b", "b");
    tree.writeFile("locked/inner/c", "c");
    // The tree must belong to the unprivileged user for the walk to read the open parts.
    handToUnprivilegedUser(tree);
    // Mode 0 makes locked, and so locked/inner below it, unreadable to its owner.
    ASSERT_EQ(::chmod(tree.path("locked").c_str(), 0), 0);

    // Root reads every directory: the walk runs as an unprivileged user that owns the tree.
    const auto walked = runUnprivileged([&] {
        ScannerContext s;
        FileList files;
        // The result crosses back from the unprivileged run as text, so the count, paths and box
        // count are folded into one string.
        std::string report = "count " + std::to_string(collectFiles({driveText(tree)}, files, s.ctx)) + "\n";
        for (const std::string& path : pathsOf(files)) report += path + "\n";
        return report + "boxes " + std::to_string(s.window.messageBoxes().size());
    });
    ASSERT_TRUE(walked);
    // Only open/a appears; locked/b and locked/inner/c are missing, and no message box was raised.
    EXPECT_EQ(*walked, "count 1\n" + tree.root() + "open/a\nboxes 0");
}

TEST(Walk, AMissingDriveContributesNoFiles) {
    TempTree tree;
    ScannerContext s;
    FileList files;
    // A drive path that does not exist.
    EXPECT_EQ(collectFiles({tree.root() + "gone"}, files, s.ctx), 0u);
    // A missing drive still counts as one step of progress.
    EXPECT_EQ(s.progress.progressTotal, 1);
    EXPECT_TRUE(s.window.messageBoxes().empty());
}

TEST(Walk, TwoDrivesKeepTheirOrder) {
    TempTree first;
    TempTree second;
    first.writeFile("sub/1", "1");
    first.writeFile("2", "2");
    second.writeFile("x/3", "3");
    second.writeFile("y/4", "4");
    second.writeFile("y/z/5", "5");

    ScannerContext s;
    FileList files;
    ASSERT_EQ(collectFiles({driveText(first), driveText(second)}, files, s.ctx), 5u);
    const std::vector<std::string> paths = pathsOf(files);
    // Within the first drive, the subdirectory's file precedes the root's own file.
    EXPECT_EQ(paths[0], first.root() + "sub/1");
    EXPECT_EQ(paths[1], first.root() + "2");
    // The second drive's files follow the first's, its deepest file last.
    EXPECT_EQ(paths[4], second.root() + "y/z/5");
    // Progress describes the last drive: x, y, y/z and the drive itself.
    EXPECT_EQ(s.progress.progressTotal, 4);
    EXPECT_EQ(s.progress.progressIndex, 4);
    // Each drive gives its own left-then-centred pair, in drive order.
    EXPECT_EQ(s.window.calls(), (std::vector<std::string>{kAlignLeft, kAlignCentre, kAlignLeft, kAlignCentre}));
}

TEST(Walk, SymbolicLinksAreNeitherWalkedNorListedSoALoopEnds) {
    TempTree tree;
    tree.writeFile("A/f.txt", "f");
    // up leads to the parent and self to A itself; following either would revisit directories
    // without end.
    ASSERT_EQ(::symlink("..", tree.path("A/up").c_str()), 0);
    ASSERT_EQ(::symlink(".", tree.path("A/self").c_str()), 0);
    ASSERT_EQ(::symlink("A/f.txt", tree.path("link.txt").c_str()), 0);
    // A link to a file and a link to nothing; neither appears in the list.
    ASSERT_EQ(::symlink("nowhere", tree.path("dangling").c_str()), 0);

    ScannerContext s;
    std::vector<std::string> dirs;
    listDirectories(driveText(tree), dirs, s.ctx);
    EXPECT_EQ(dirs, (std::vector<std::string>{tree.root() + "A/"}));
    FileList files;
    collectFiles({driveText(tree)}, files, s.ctx);
    EXPECT_EQ(pathsOf(files), (std::vector<std::string>{tree.root() + "A/f.txt"}));
}

TEST(Walk, OnlyRegularFilesAreListed) {
    TempTree tree;
    tree.writeFile("regular", "r");
    ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = tree.path("socket");
    // The path, with its terminating NUL, must fit in sun_path.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding creates the socket's entry in the tree.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // A device node where the machine allows one (root with the right to make nodes).
    ::mknod(tree.path("null").c_str(), S_IFCHR | 0600, makedev(1, 3));

    ScannerContext s;
    FileList files;
    collectFiles({driveText(tree)}, files, s.ctx);
    ::close(sock);
    EXPECT_EQ(pathsOf(files), (std::vector<std::string>{tree.root() + "regular"}));
}

TEST(Walk, NamesSurviveByteForByte) {
    TempTree tree;
    const std::vector<std::string> names = {"with space", "quote\"'", "back\\slash", "new\nline",
                                            "bad\xff\xfe utf8", "\xe5\xb2\x9a\xe9\x95\x9c"};
    std::vector<std::string> expected;
    // writeFile returns the full path; every name sits in one directory whose own name contains
    // odd bytes.
    for (const std::string& name : names) expected.push_back(tree.writeFile("dir \xc3(/" + name, name));
    std::sort(expected.begin(), expected.end());

    ScannerContext s;
    std::vector<std::string> dirs;
    listDirectories(driveText(tree), dirs, s.ctx);
    // The directory text keeps its bytes exactly.
    EXPECT_EQ(dirs, (std::vector<std::string>{tree.root() + "dir \xc3(/"}));
    FileList files;
    collectFiles({driveText(tree)}, files, s.ctx);
    std::vector<std::string> paths = pathsOf(files);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, expected);
}

TEST(Walk, AStopRequestEndsTheWalkAtOnce) {
    TempTree tree;
    tree.writeFile("a/b/c", "c");
    ScannerContext s;
    // Stop is requested before anything runs.
    s.stopSource.request_stop();
    std::vector<std::string> dirs;
    EXPECT_EQ(listDirectories(driveText(tree), dirs, s.ctx), 0u);
    FileList files;
    // Two drives, and nothing from either.
    EXPECT_EQ(collectFiles({driveText(tree), driveText(tree)}, files, s.ctx), 0u);
    // No alignment calls, so the stop is seen before any status label change.
    EXPECT_TRUE(s.window.calls().empty());
}

TEST(Walk, TheWalkStaysOnTheDrivesOwnMount) {
    if (!enterPrivateMountNamespace()) GTEST_SKIP() << "cannot make a private mount namespace";
    TempTree tree;
    tree.writeFile("A/a", "a");
    const std::string other = tree.makeDir("other");
    // tmpfs at other is another filesystem below the drive.
    ASSERT_TRUE(mountTmpfs(other));
    const MountGuard otherMount(other);
    tree.writeFile("other/o", "o");
    // A bind mount of the drive's own folder below itself: same device, another mount.
    const std::string loop = tree.makeDir("A/loop");
    // Binding the tree's root onto A/loop makes A/loop a mount point.
    ASSERT_EQ(::mount(tree.root().c_str(), loop.c_str(), nullptr, MS_BIND, nullptr), 0);
    const MountGuard loopMount(loop);

    ScannerContext s;
    std::vector<std::string> dirs;
    listDirectories(driveText(tree), dirs, s.ctx);
    // Neither other/ nor A/loop/ is listed; only A/ remains.
    EXPECT_EQ(dirs, (std::vector<std::string>{tree.root() + "A/"}));
    FileList files;
    collectFiles({driveText(tree)}, files, s.ctx);
    EXPECT_EQ(pathsOf(files), (std::vector<std::string>{tree.root() + "A/a"}));

    // The mounted filesystem itself is walked when it is the drive.
    collectFiles({other}, files, s.ctx);
    EXPECT_EQ(pathsOf(files), (std::vector<std::string>{other + "o"}));
}

TEST(DirectoryTree, TextsAreRebuiltFromNamesAndParents) {
    // The root text is held apart from the added entries.
    DirectoryTree tree("/r/");
    tree.add(DirectoryTree::kRoot, "a");
    tree.add(DirectoryTree::kRoot, "b \xff\n");
    // Parent 0 is the first entry added, "a"; parent 2 below is "c".
    tree.add(0, "c");
    tree.add(2, "d");
    // Indices 0 to 3 are the added entries in order; index 4, equal to size(), gives the root's
    // own text.
    const std::vector<std::string> expected{"/r/a/", "/r/b \xff\n/", "/r/a/c/", "/r/a/c/d/", "/r/"};
    std::string text = "stale";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // text is overwritten, not appended to, as the stale start shows.
        tree.text(i, text);
        EXPECT_EQ(text, expected[i]) << i;
        // lastName is checked only on the added entries; it returns the final name without the
        // trailing "/".
        if (i < tree.size()) {
            EXPECT_EQ(lastName(text), i == 1 ? "b \xff\n" : std::string(1, "abcd"[i]));
        }
    }
}

TEST(PackedPaths, KeepsEveryPathAcrossBlocks) {
    PackedPaths paths;
    std::vector<std::string> expected;
    // Paths of varied length, from 0 to 39 filler bytes, across many blocks.
    for (int i = 0; i < 20000; ++i) {
        expected.push_back("/d" + std::to_string(i % 97) + "/" + std::string(static_cast<std::size_t>(i % 40), 'n') +
                           std::to_string(i));
        paths.add(expected.back());
    }
    expected.push_back(std::string(300000, 'L'));  // longer than a block
    paths.add(expected.back());
    // An empty path must be kept and counted as well.
    paths.add("");
    expected.push_back("");
    ASSERT_EQ(paths.size(), expected.size());
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(paths[i], expected[i]) << i;
        bytes += expected[i].size();
    }
    EXPECT_EQ(paths.pathBytes(), bytes);
    // Storage stays below one and a half times the path bytes plus 256 KiB.
    EXPECT_LT(paths.memoryBytes(), bytes + bytes / 2 + 256 * 1024);
}

}  // namespace
}  // namespace lanjing
