// The progress display: phase texts byte for byte, percentages and the drive part of a path.
#include <gtest/gtest.h>

#include <unistd.h>

#include "job/control_names.h"
#include "support/recording_window.h"
#include "support/temp_tree.h"
#include "ui/main/progress_display.h"

namespace lanjing {
namespace {

const std::string kDots = "\xe2\x80\xa6\xe2\x80\xa6";  // two U+2026 HORIZONTAL ELLIPSIS
// The mount points used by the tests; the longest one holding a path is its drive part.
const std::vector<std::string> kDrives = {"/", "/home", "/media/anna/USB"};

// A path and what the file listing shows for it.
struct ShownRoot {
    const char* path;
    const char* shown;
};

TEST(ProgressDisplay, PhaseTextsAndPercentages) {
    const struct {
        int phase;
        std::int64_t index, total;
        std::string path;
        std::string label1, label2;  // "-" means not written
    } cases[] = {
        {0, 0, 0, "/home/anna/文档/", "/home/anna/文档/", "-"},
        {0, 5, 9, "", "", "-"},
        {1, 3, 4, "/home/anna/", "/home 磁盘搜索中 75 %", "-"},
        {1, 1, 3, "/media/anna/USB/照片/", "/media/anna/USB 磁盘搜索中 33 %", "-"},
        {1, 2, 3, "/srv/data/", "/ 磁盘搜索中 67 %", "-"},
        {1, 1, 2, "", "/ 磁盘搜索中 50 %", "-"},
        {1, 1, 4, "/srv/data/photos/2024/", "/srv/data/photos 文件夹 磁盘搜索中 25 %", "-"},
        {2, 1, 8, "/home/a.iso", "通过文件大小过滤中 13 %", "/home/a.iso"},
        {2, 0, 0, "", "通过文件大小过滤中 0 %", ""},
        {3, 7, 9, "/x", "结果写入数据库中" + kDots + " ", "-"},
        {4, 1, 1, "/x", "数据库排序中" + kDots + " ", "-"},
        {5, 199, 200, "", "从数据库提取磁盘文件信息 100 %", "-"},
        {6, 10, 10, "", "不同大小的文件筛选中 100 %", "-"},
        {7, 3, 4, "/x", "相同大小的文件筛选中" + kDots + " ", "-"},
        {8, 1, 3, "", "数据插入列表框中 33 %", "-"},
    };
    // Both labels start at "-" so a phase that writes only the first leaves the second at "-";
    // phase 0 shows the path itself, phase 1 the search root and a percentage, phase 2 also puts
    // the path in the second label, and phases 3, 4 and 7 show dots instead of a percentage.
    for (const auto& c : cases) {
        testing::RecordingWindow window;
        window.setCaption(controls::kLabel1, "-");
        window.setCaption(controls::kLabel2, "-");
        ProgressState progress;
        progress.phase = c.phase;
        progress.progressIndex = c.index;
        progress.progressTotal = c.total;
        progress.setCurrentPath(c.path);
        // The folder list makes /srv/data/photos a searched folder shown with its item text, while
        // /srv/data/ lies outside it and falls back to the drive /.
        onProgressTimer(window, progress, kDrives, {"/srv/data/photos"});
        EXPECT_EQ(window.caption(controls::kLabel1), c.label1) << "phase " << c.phase;
        EXPECT_EQ(window.caption(controls::kLabel2), c.label2) << "phase " << c.phase;
    }
}

TEST(ProgressDisplay, NoPhaseWritesNothing) {
    // These lie outside phases 0 to 8, and for them no call at all reaches the window.
    for (int phase : {-1, 9, 42}) {
        testing::RecordingWindow window;
        ProgressState progress;
        progress.phase = phase;
        progress.progressIndex = 1;
        progress.progressTotal = 2;
        progress.setCurrentPath("/home/");
        onProgressTimer(window, progress, kDrives);
        EXPECT_TRUE(window.calls().empty()) << "phase " << phase;
    }
}

TEST(ProgressDisplay, PercentTextRoundsHalvesUp) {
    const struct {
        std::int64_t index, total;
        const char* text;
    } cases[] = {
        {1, 2, "50 %"},    {1, 8, "13 %"},  {1, 3, "33 %"},   {2, 3, "67 %"},    {199, 200, "100 %"},
        {10, 10, "100 %"}, {0, 5, "0 %"},   {0, 0, "0 %"},    {7, 0, "0 %"},     {1, 200, "1 %"},
        {1, 201, "0 %"},   {3, 8, "38 %"},  {-1, 8, "-13 %"}, {5000000000LL, 10000000000LL, "50 %"},
    };
    // Worked cases: 1/8 = 12.5 gives 13 and 3/8 = 37.5 gives 38; 1/200 = 0.5 gives 1 but 1/201 ≈
    // 0.4975 gives 0; -1/8 gives -13; a zero total gives 0 whatever the index; the last pair
    // doesn't fit in 32 bits.
    for (const auto& c : cases) EXPECT_EQ(percentText(c.index, c.total), c.text) << c.index << "/" << c.total;
}

TEST(ProgressDisplay, DrivePartIsTheLongestMountPointHoldingThePath) {
    const ShownRoot cases[] = {
        {"/home/anna/", "/home"},
        {"/home", "/home"},
        {"/homework/", "/"},  // a name that only starts like a mount point
        {"/media/anna/USB/", "/media/anna/USB"},
        {"/media/anna/", "/"},
        {"", "/"},
        {"relative/path/", "/"},
    };
    // A mount point holds a path only up to a slash, so /homework/ isn't under /home and gets /;
    // an empty or relative path gets / too, as does an empty drive list.
    for (const auto& c : cases) EXPECT_EQ(drivePart(c.path, kDrives), c.shown) << c.path;
    EXPECT_EQ(drivePart("/home/anna/", {}), "/");
}

TEST(ProgressDisplay, AFolderBeingSearchedShowsItsItemText) {
    const std::vector<std::string> folders = {"/home/anna/照片", "/media/anna/USB/备份", "/srv/data"};
    const ShownRoot cases[] = {
        {"/home/anna/照片/2024/", "/home/anna/照片 文件夹"},
        {"/home/anna/照片", "/home/anna/照片 文件夹"},
        {"/home/anna/照片集/", "/home"},  // a name that only starts like the folder
        {"/home/anna/", "/home"},
        {"/media/anna/USB/备份/a/", "/media/anna/USB/备份 文件夹"},
        {"/srv/data/x/", "/srv/data 文件夹"},
        {"/srv/", "/"},
    };
    // A searched folder holding the path, again only up to a slash, is shown with its item text;
    // otherwise the drive part is shown.
    for (const auto& c : cases) EXPECT_EQ(searchRootPart(c.path, kDrives, folders), c.shown) << c.path;
    // A folder that is a mount point itself is shown as the drive.
    EXPECT_EQ(searchRootPart("/home/x/", kDrives, {"/home"}), "/home");
}

TEST(ProgressDisplay, AFolderChosenThroughALinkShowsItsItemTextForTheTargetsPaths) {
    // The walk resolves the link once and reports paths below its target.
    testing::TempTree tree;
    const std::string target = tree.makeDir("target/photos");
    const std::string link = tree.path("link");
    // The link points at the target folder; ::symlink returns 0 on success.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // Drops makeDir's trailing slash so the path is the one the walk reports.
    const std::string real = target.ends_with('/') ? target.substr(0, target.size() - 1) : target;
    EXPECT_EQ(searchRootPart(real + "/2024/", kDrives, {link}), link + " 文件夹");
    EXPECT_EQ(searchRootPart(real, kDrives, {link}), link + " 文件夹");
    // A sibling of the target isn't below it, so it shows as its drive part.
    EXPECT_EQ(searchRootPart(tree.path("target/other/"), kDrives, {link}), drivePart(tree.path("target/other/"), kDrives));
}

}  // namespace
}  // namespace lanjing
