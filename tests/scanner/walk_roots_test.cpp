// Roots, exclusions and trash folders on real trees: a folder reached by two roots is walked
// once, excluded and trash folders are never entered, and a root that is a link is resolved.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "scanner/walk.h"
#include "scanner/walk_roots.h"
#include "scanner_fixture.h"
#include "support/private_mounts.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

namespace lanjing {
namespace {

using testing::pathsOf;
using testing::ScannerContext;
using testing::TempTree;
using testing::ScopedEnv;
using testing::enterPrivateMountNamespace;
using testing::MountGuard;
using testing::mountTmpfs;

std::string withoutSlash(std::string dir) {
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::vector<std::string> sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> sortedFiles(const std::vector<std::string>& roots, const std::vector<std::string>& excluded = {}) {
    ScannerContext s;
    s.ctx.excludedFolders = excluded;
    FileList files;
    collectFiles(roots, files, s.ctx);
    return sorted(pathsOf(files));
}
TEST(WalkRoots, AFolderReachedByTwoRootsListsItsFilesOnce) {
    TempTree tree;
    const std::string top = tree.writeFile("top", "t");
    const std::string inner = tree.writeFile("a/b/inner", "i");
    const std::string deeper = tree.writeFile("a/b/c/deeper", "d");
    const std::string side = tree.writeFile("a/side", "s");
    const std::vector<std::string> everything = sorted({top, inner, deeper, side});
    const std::vector<std::string> below = sorted({inner, deeper});

    struct Case {
        std::vector<std::string> roots;
        std::vector<std::string> expected;
    };
    const std::string root = withoutSlash(tree.root());
    for (const Case& c : {
             Case{{root, tree.path("a/b")}, everything},                     // a folder inside a ticked root
             Case{{tree.path("a/b/"), root}, everything},                    // the same, the folder first
             Case{{tree.path("a/b"), tree.path("a/b/c")}, below},            // two overlapping folders
             Case{{tree.path("a/b"), tree.path("a/b/"), tree.path("a/./b")}, below},  // one folder thrice
         })
        EXPECT_EQ(sortedFiles(c.roots), c.expected) << c.roots.front() << " " << c.roots.back();
}

TEST(WalkRoots, AnExcludedFolderAndEverythingBelowItIsNeverEntered) {
    TempTree tree;
    const std::string kept = tree.writeFile("added/kept", "k");
    tree.writeFile("added/skip/hidden", "h");
    tree.writeFile("added/skip/deeper/hidden", "h");
    const std::string keptToo = tree.writeFile("added/skipped-not/kept", "k");
    ASSERT_EQ(::symlink(tree.path("added/skip").c_str(), tree.path("link-to-skip").c_str()), 0);
    const std::vector<std::string> expected = sorted({kept, keptToo});

    // Named exactly, with a trailing slash, or through a link: the same folder.
    for (const std::string& excluded : {tree.path("added/skip"), tree.path("added/skip/"), tree.path("link-to-skip")})
        EXPECT_EQ(sortedFiles({tree.path("added")}, {excluded}), expected) << excluded;

    // A root inside an excluded folder contributes nothing; so does the excluded folder itself.
    EXPECT_TRUE(sortedFiles({tree.path("added/skip/deeper"), tree.path("added/skip")}, {tree.path("added/skip")}).empty());
    // An exclusion that does not exist changes nothing.
    EXPECT_EQ(sortedFiles({tree.path("added")}, {tree.path("gone")}),
              sorted({kept, keptToo, tree.path("added/skip/deeper/hidden"), tree.path("added/skip/hidden")}));

    ScannerContext s;
    s.ctx.excludedFolders = {tree.path("added/skip")};
    std::vector<std::string> dirs;
    listDirectories(tree.path("added"), dirs, s.ctx);
    EXPECT_EQ(dirs, (std::vector<std::string>{tree.path("added/skipped-not/")}));
}

TEST(WalkRoots, TheUsersTrashIsNeverWalked) {
    TempTree tree;
    const std::string kept = tree.writeFile("home/photo.jpg", "p");
    tree.writeFile("home/data/Trash/files/photo.jpg", "p");
    tree.writeFile("home/data/Trash/info/photo.jpg.trashinfo", "i");
    const std::string other = tree.writeFile("home/data/other/x", "x");
    const std::vector<std::string> expected = sorted({kept, other});

    {
        const ScopedEnv dataHome("XDG_DATA_HOME", tree.path("home/data"));
        EXPECT_EQ(userTrashFolder(), tree.path("home/data/Trash"));
        EXPECT_EQ(sortedFiles({tree.path("home")}), expected);
        // Chosen as a folder of its own, the trash is still not walked.
        EXPECT_TRUE(sortedFiles({tree.path("home/data/Trash/files")}).empty());
    }
    {
        // Without XDG_DATA_HOME (or with a relative one) the trash is below the home folder.
        const ScopedEnv home("HOME", tree.path("home/user"));
        const ScopedEnv relative("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(userTrashFolder(), tree.path("home/user/.local/share/Trash"));
        tree.writeFile("home/user/.local/share/Trash/files/old", "o");
        const std::string config = tree.writeFile("home/user/.local/share/app/config", "c");
        EXPECT_EQ(sortedFiles({tree.path("home/user")}), std::vector<std::string>{config});
    }
}

TEST(WalkRoots, TrashFoldersAtTheTopOfAMountAreNeverWalked) {
    if (!enterPrivateMountNamespace()) GTEST_SKIP() << "cannot make a private mount namespace";
    TempTree tree;
    const std::string volume = tree.makeDir("volume");
    ASSERT_TRUE(mountTmpfs(volume));
    const MountGuard unmount(volume);
    const std::string uid = std::to_string(::getuid());
    tree.writeFile("volume/.Trash-" + uid + "/files/a", "a");
    tree.writeFile("volume/.Trash-1234/files/b", "b");
    tree.writeFile("volume/.Trash/" + uid + "/files/c", "c");
    const std::vector<std::string> expected = sorted({
        tree.writeFile("volume/kept", "k"),
        tree.writeFile("volume/.Trash/notes", "n"),         // .Trash itself holds no trashed files
        tree.writeFile("volume/.Trash-x/files/d", "d"),     // not a trash folder's name
        tree.writeFile("volume/sub/.Trash-" + uid + "/e", "e"),  // not at the top of the mount
    });

    EXPECT_EQ(sortedFiles({withoutSlash(volume)}), expected);
    // A folder inside a volume's trash, chosen on its own, is not walked either.
    EXPECT_TRUE(sortedFiles({tree.path("volume/.Trash-" + uid + "/files")}).empty());
    EXPECT_TRUE(sortedFiles({tree.path("volume/.Trash/" + uid)}).empty());
    // Walked from the folder above the mount: the walk never enters the mount at all.
    EXPECT_TRUE(sortedFiles({withoutSlash(tree.root())}).empty());
}

TEST(WalkRoots, AFolderOnAnotherMountInsideATickedRootIsWalkedOnItsOwn) {
    if (!enterPrivateMountNamespace()) GTEST_SKIP() << "cannot make a private mount namespace";
    TempTree tree;
    const std::string outer = tree.writeFile("outer", "o");
    const std::string volume = tree.makeDir("volume");
    ASSERT_TRUE(mountTmpfs(volume));
    const MountGuard unmount(volume);
    const std::string inner = tree.writeFile("volume/sub/inner", "i");

    // The root's walk stays on its own mount, so the folder on the other one is not reached by
    // it: both are walked, each file listed once.
    EXPECT_EQ(sortedFiles({withoutSlash(tree.root()), tree.path("volume/sub")}), sorted({inner, outer}));
    EXPECT_EQ(sortedFiles({tree.path("volume"), tree.path("volume/sub")}), std::vector<std::string>{inner});
}

TEST(WalkRoots, ARootThatIsALinkIsResolvedOnceAndLinksBelowItAreNot) {
    TempTree tree;
    const std::string file = tree.writeFile("real/folder/file", "f");
    tree.writeFile("elsewhere/other", "o");
    ASSERT_EQ(::symlink(tree.path("real/folder").c_str(), tree.path("chosen").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("elsewhere").c_str(), tree.path("real/folder/below").c_str()), 0);

    ScannerContext s;
    FileList files;
    collectFiles({tree.path("chosen")}, files, s.ctx);
    // Listed under the folder the link leads to, so later steps never pass through the link.
    EXPECT_EQ(pathsOf(files), std::vector<std::string>{file});
    EXPECT_EQ(s.progress.progressTotal, 1);

    // A link to a file is no root.
    ASSERT_EQ(::symlink(file.c_str(), tree.path("file-link").c_str()), 0);
    collectFiles({tree.path("file-link")}, files, s.ctx);
    EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace lanjing
