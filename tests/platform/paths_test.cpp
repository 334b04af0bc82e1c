// Path helpers: trailing separators and the private temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/paths.h"
#include "support/temp_tree.h"

namespace lanjing {
namespace {

// A separator is added only when the last character is not "/", so an empty path becomes "/".
TEST(Paths, TrailingSeparatorIsAddedOnce) {
    EXPECT_EQ(ensureTrailingSeparator(""), "/");
    EXPECT_EQ(ensureTrailingSeparator("/home"), "/home/");
    EXPECT_EQ(ensureTrailingSeparator("/home/"), "/home/");
}

// With XDG_RUNTIME_DIR on a 0700 folder, the directory is "lanjing/" inside it, with a trailing
// separator. lstat is used so that a link in its place would be seen as a link, not as its target.
TEST(Paths, PrivateTempDirectoryIsMadeWithOwnerOnlyAccess) {
    testing::TempTree tree;
    const std::string runtime = tree.makeDir("run");
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string dir = privateTempDirectory();
    EXPECT_EQ(dir, runtime + "lanjing/");
    struct stat info {};
    ASSERT_EQ(::lstat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::unsetenv("XDG_RUNTIME_DIR");
}

// Both places a directory could come from are spoiled: run/lanjing is open to others, and
// tmp/lanjing-<uid> is a link. An empty string is the refusal.
TEST(Paths, PrivateTempDirectoryRefusesAForeignOrOpenFolder) {
    testing::TempTree tree;
    const std::string runtime = tree.makeDir("run");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("TMPDIR", tree.makeDir("tmp").c_str(), 1);
    // A folder that others may enter is refused; so is a link in its place.
    tree.makeDir("run/lanjing");
    ::chmod(tree.path("run/lanjing").c_str(), 0755);
    ::symlink(tree.path("elsewhere").c_str(), tree.path(("tmp/lanjing-" + std::to_string(::getuid()))).c_str());
    EXPECT_EQ(privateTempDirectory(), "");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace lanjing
