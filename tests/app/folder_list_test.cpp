// The folders below the drives: added ticked, excluded untickable, removed, searched after the
// ticked drives, left out of the walk through the job context, unticked after a job and shown
// again, unticked, at the next start, where one that is gone simply finds nothing.
#include "app/folder_items.h"
#include "controller_fixture.h"
#include "platform/ini_file.h"

namespace lanjing::testing {
namespace {

// Runs every job on the test's own thread and keeps what the scan job was handed, so a test can
// check the selection and the exclusions as soon as onStart returns.
class FolderListTest : public ControllerTest {
protected:
    FolderListTest() {
        // Jobs run on the test's thread and only note what they were given.
        hooks.startThread = [](std::function<void()> routine) { return routine(), true; };
        // Copies the job's selection and its exclusion list; the last test sets scanJob to nullptr
        // so that the controller's own search runs instead.
        hooks.scanJob = [this](AppState& jobState, JobContext& ctx) {
            searched = jobState.selectedDrives;
            excluded = ctx.excludedFolders;
        };
    }

    // Reads every row of the check list in order; in these tests the drives come first, then
    // folders, then exclusions.
    std::vector<std::string> itemTexts() {
        std::vector<std::string> texts;
        for (int i = 0; i < window.checkListCount(controls::kDriveList); ++i)
            texts.push_back(window.checkListText(controls::kDriveList, i));
        return texts;
    }
    // One flag per row, in the same order as itemTexts, so positions in the two vectors match.
    std::vector<bool> ticks() {
        std::vector<bool> ticked;
        for (int i = 0; i < window.checkListCount(controls::kDriveList); ++i)
            ticked.push_back(window.isChecked(controls::kDriveList, i));
        return ticked;
    }

    std::vector<std::string> searched;
    std::vector<std::string> excluded;
};

// The two drives take rows 0 and 1, so the folders land at rows 2 and 3 and the exclusion at row
// 4.
TEST_F(FolderListTest, FoldersComeTickedBelowTheDrivesAndExclusionsLast) {
    MainController& controller = makeController();
    addDrives({"/", "/home"});
    window.setChecked(controls::kDriveList, 1, true);
    controller.rebuildSelection();

    // The space, semicolon, equals sign and non-UTF-8 byte show that the item text keeps the
    // path's bytes; the trailing slash added on the next line is dropped.
    const std::string odd = "/home/anna/照片 2024;=\xff";
    controller.onAddFolder(odd + "/");
    controller.onExcludeFolder("/home/anna/照片 2024;=\xff/缓存");
    // The doubled slash is collapsed, giving the item "/srv/backup".
    controller.onAddFolder("/srv//backup");
    EXPECT_EQ(itemTexts(), (std::vector<std::string>{"/ 本地磁盘", "/home 本地磁盘", odd + " 文件夹",
                                                     "/srv/backup 文件夹", odd + "/缓存 排除"}));
    // Each added folder comes ticked; the exclusion at row 4 does not.
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, true, true, false}));
    EXPECT_FALSE(window.isTickable(controls::kDriveList, 4));
    EXPECT_TRUE(window.isTickable(controls::kDriveList, 2));
    // The selection follows row order: the ticked drive /home first, then the two folders.
    EXPECT_EQ(state.selectedDrives, (std::vector<std::string>{"/home", odd, "/srv/backup"}));

    // 全选 ticks drives and folders, never an exclusion; 全否 unticks them all.
    controller.onSelectAll();
    // Row 4, the exclusion, stays unticked after select-all.
    EXPECT_EQ(ticks(), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(state.selectedDrives, (std::vector<std::string>{"/", "/home", odd, "/srv/backup"}));
    controller.onSelectNone();
    EXPECT_TRUE(state.selectedDrives.empty());

    // A folder listed again is ticked again, not listed twice; an exclusion is listed once.
    controller.onAddFolder(odd);
    // The trailing slash is dropped, so this matches the existing exclusion and no row is added.
    controller.onExcludeFolder(odd + "/缓存/");
    EXPECT_EQ(itemTexts().size(), 5u);
    EXPECT_EQ(state.selectedDrives, std::vector<std::string>{odd});
    // A path that is not absolute is no folder.
    controller.onAddFolder("relative");
    controller.onExcludeFolder("");
    EXPECT_EQ(itemTexts().size(), 5u);
}

TEST_F(FolderListTest, TheJobSearchesTickedFoldersLeavesExclusionsOutAndUnticksAfterwards) {
    MainController& controller = makeController();
    addDrives({"/"});
    controller.onAddFolder("/data/photos");
    controller.onAddFolder("/data/music");
    controller.onExcludeFolder("/data/photos/thumbs");
    // Row 1 is /data/photos; after unticking it, only /data/music at row 2 is ticked, and the
    // drive at row 0 was never ticked.
    window.setChecked(controls::kDriveList, 1, false);
    controller.rebuildSelection();

    controller.onStart();
    // The exclusion reaches the job through ctx.excludedFolders, not through the selection.
    EXPECT_EQ(searched, std::vector<std::string>{"/data/music"});
    EXPECT_EQ(excluded, std::vector<std::string>{"/data/photos/thumbs"});
    // onJobDone unticks all four rows, drives and folders alike.
    controller.onJobDone();
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(state.selectedDrives.empty());
}

TEST_F(FolderListTest, RemovingAnItemDropsItsPathEverywhere) {
    MainController& controller = makeController();
    addDrives({"/"});
    controller.onAddFolder("/a");
    controller.onAddFolder("/b");
    controller.onExcludeFolder("/a/x");
    controller.onExcludeFolder("/b/y");

    // Row 0 is the drive, so index 1 is the folder /a; afterwards the later rows move up by one.
    controller.onRemoveItem(1);  // folder /a
    EXPECT_EQ(itemTexts(), (std::vector<std::string>{"/ 本地磁盘", "/b 文件夹", "/a/x 排除", "/b/y 排除"}));
    EXPECT_EQ(state.selectedDrives, std::vector<std::string>{"/b"});
    // After the shift, /a/x sits at row 2.
    controller.onRemoveItem(2);  // exclusion /a/x
    // Drive rows cannot be removed, and index 7 lies past the end; neither call changes the list.
    controller.onRemoveItem(0);  // a drive stays
    controller.onRemoveItem(7);  // no item
    EXPECT_EQ(itemTexts(), (std::vector<std::string>{"/ 本地磁盘", "/b 文件夹", "/b/y 排除"}));
    EXPECT_EQ(state.folderTexts, std::vector<std::string>{"/b"});
    EXPECT_EQ(state.excludedTexts, std::vector<std::string>{"/b/y"});
    // /b/y now sits at row 2 and is still untickable.
    EXPECT_FALSE(window.isTickable(controls::kDriveList, 2));

    // Reading the configuration file afresh shows that each removal was written there too.
    AppState saved;
    saved.programDir = state.programDir;
    loadFolderLists(saved);
    EXPECT_EQ(saved.folderTexts, state.folderTexts);
    EXPECT_EQ(saved.excludedTexts, state.excludedTexts);
}

TEST_F(FolderListTest, TheNextStartShowsTheListsUnticked) {
    MainController& first = makeController();
    first.onAddFolder("/gone/folder \xfe");
    first.onExcludeFolder("/home/anna/.cache");
    ASSERT_TRUE(writeIniValue(state.configFile(), "配置", "首次使用", "否"));

    // The next run of the program on the same folder, with no drive in its mount table.
    AppState next;
    next.programDir = state.programDir;
    // A window of its own, so its rows come only from the second start; db, drives, clock and
    // hooks are shared.
    RecordingWindow list;
    MainController second(next, list, db, drives, clock, hooks);
    ASSERT_TRUE(second.onMainWindowCreated());
    // Only two rows, because the fixture's drive source has no mounts, so no drive rows come
    // first.
    ASSERT_EQ(list.checkListCount(controls::kDriveList), 2);
    EXPECT_EQ(list.checkListText(controls::kDriveList, 0), "/gone/folder \xfe 文件夹");
    EXPECT_EQ(list.checkListText(controls::kDriveList, 1), "/home/anna/.cache 排除");
    EXPECT_FALSE(list.isChecked(controls::kDriveList, 0));
    EXPECT_TRUE(list.isTickable(controls::kDriveList, 0));
    EXPECT_FALSE(list.isTickable(controls::kDriveList, 1));
    EXPECT_EQ(next.folderTexts, std::vector<std::string>{"/gone/folder \xfe"});
    EXPECT_EQ(next.excludedTexts, std::vector<std::string>{"/home/anna/.cache"});
    EXPECT_TRUE(list.messageBoxes().empty());
    EXPECT_TRUE(next.selectedDrives.empty());
}

TEST_F(FolderListTest, AFolderThatIsGoneIsShownAndFindsNothingWithoutAMessage) {
    hooks.scanJob = nullptr;  // the real search
    AppState saved;
    saved.programDir = state.programDir;
    // This folder is never created.
    saved.folderTexts = {tree.path("gone")};
    ASSERT_TRUE(saveFolderLists(saved));
    ASSERT_TRUE(writeIniValue(state.configFile(), "配置", "首次使用", "否"));
    MainController& controller = makeController();
    ASSERT_TRUE(controller.onMainWindowCreated());
    // The folder is the only row, since there are no drives.
    ASSERT_EQ(itemTexts(), std::vector<std::string>{tree.path("gone") + " 文件夹"});

    window.setChecked(controls::kDriveList, 0, true);
    controller.rebuildSelection();
    controller.onStart();
    // Even when the folder is missing, the search ends with its one feedback post.
    EXPECT_EQ(window.feedbackPosts(), std::vector<std::string>{controls::kLabel1});
    controller.onJobDone();
    EXPECT_EQ(window.caption(controls::kLabel2), "找到 0 个重复项目。");
    EXPECT_TRUE(window.messageBoxes().empty());
}

}  // namespace
}  // namespace lanjing::testing
