// The actions on the results list: the popup menu, opening and revealing the lowest selected
// file, moving the selected files to the real trash after a confirmation, and the refresh.
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "platform/paths.h"
#include "ui/results/results_fixture.h"

namespace lanjing::testing {
namespace {

void rightClick(QTableWidget& list, QPoint position) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, list.viewport()->mapToGlobal(position));
    QApplication::sendEvent(list.viewport(), &event);
}

TEST_F(ResultsWindowTest, AnEmptyListIgnoresRightClickDeleteAndF5) {
    open({});
    ASSERT_EQ(caption(), "导入完毕，共有 0 项");
    BoxAnswerer boxes({});
    rightClick(list(), QPoint(50, 50));
    EXPECT_FALSE(window_->menu()->isVisible());
    QTest::keyClick(&list(), Qt::Key_Delete);
    QTest::keyClick(&list(), Qt::Key_F5);
    QApplication::processEvents();
    EXPECT_EQ(caption(), "导入完毕，共有 0 项");
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_TRUE(shell_.trashCalls.empty());
}

TEST_F(ResultsWindowTest, MenuAndDoubleClickOpenTheLowestSelectedFile) {
    const FileEntries entries = {file("a 1.bin", "1"), file("\xFF.bin", "1"), file("c.bin", "2"), file("d.bin", "2")};
    open(entries);
    ResultsTestEnvironment::instance().forgetOpened();

    // A double-click (its first click selects the row) opens the row clicked on.
    select({3, 1});
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, cellCentre(2));
    ASSERT_EQ(runtime_.selectedRows(controls::kResultsList), std::vector<int>{2});
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, cellCentre(2));
    ASSERT_EQ(shell_.opened.size(), 1u);
    EXPECT_EQ(shell_.opened[0], entries[2].path);
    EXPECT_EQ(ResultsTestEnvironment::instance().waitForOpened(1), std::vector<std::string>{entries[2].path});

    // The menu item opens the lowest selected row, with the exact bytes of its path.
    select({3, 1});
    rightClick(list(), cellCentre(3));
    QMenu& menu = *window_->menu();
    ASSERT_TRUE(menu.isVisible());
    menu.actions()[0]->trigger();  // 打开文件
    menu.hide();
    ASSERT_EQ(shell_.opened.size(), 2u);
    EXPECT_EQ(shell_.opened[1], entries[1].path);
    EXPECT_EQ(ResultsTestEnvironment::instance().waitForOpened(2),
              (std::vector<std::string>{entries[2].path, entries[1].path}));

    // Rows but none selected: nothing is opened.
    list().clearSelection();
    controller().onOpenFile();
    EXPECT_EQ(shell_.opened.size(), 2u);
}

TEST_F(ResultsWindowTest, OpenLocationRevealsTheExactPathBlanksIncluded) {
    // "x " and "x\u3000" beside "x": a blank at the end is part of the name.
    const FileEntries entries = {file("x", "1"), file("x ", "1"), file("x\xE3\x80\x80", "2"), file(" x", "2")};
    open(entries);

    select({1, 2});
    window_->menu()->actions()[1]->trigger();  // 打开文件位置
    select({2});
    controller().onOpenLocation();
    select({3});
    controller().onOpenLocation();
    select({0});
    controller().onOpenLocation();
    EXPECT_EQ(shell_.revealed, (std::vector<std::string>{entries[1].path, entries[2].path, entries[3].path, entries[0].path}));
}

TEST_F(ResultsWindowTest, AFileThatIsGoneIsNamedInsteadOfOpenedOrRevealed) {
    const FileEntries entries = files({"1", "1"});
    open(entries);
    std::filesystem::remove(entries[1].path);
    ResultsTestEnvironment::instance().forgetOpened();
    const std::string message = "找不到这个文件，它可能已被移走或删除：\n" + entries[1].path;

    select({1});
    BoxAnswerer boxes({});
    controller().onOpenFile();
    controller().onOpenLocation();
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{message, message}));
    EXPECT_TRUE(shell_.opened.empty());
    EXPECT_TRUE(shell_.revealed.empty());
}

TEST_F(ResultsWindowTest, WhenNoProgramCanShowTheFileTheUserIsTold) {
    // The stand-in xdg-open fails for every path holding "no-program", as xdg-open does when
    // nothing can open a file; without a bus the reveal opens the folder with xdg-open.
    const FileEntries entries = {file("no-program/a \xFF.bin", "1"), file("no-program/b.bin", "1"), file("c.bin", "2"),
                                 file("d.bin", "2")};
    open(entries);
    shell_.realReveal = true;
    const std::string folder = folder_ + "no-program/";
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { controller().onOpenFile(); }, "没有能打开这个文件的程序，或者打开失败：\n" + entries[0].path},
        {[&] { controller().onOpenLocation(); }, "无法打开文件所在的文件夹：\n" + folder},
    };
    for (const auto& [action, message] : cases) {
        select({0});
        BoxAnswerer boxes({});
        action();
        ASSERT_TRUE(waitUntil([&] { return !boxes.texts.empty(); }));
        // The box shows the byte that is not UTF-8 as a replacement character.
        EXPECT_EQ(boxes.texts, std::vector<std::string>{QString::fromStdString(message).toStdString()});
    }

    // A file that opens: no message, also after its xdg-open has ended and one that failed has
    // been reported.
    ResultsTestEnvironment::instance().forgetOpened();
    BoxAnswerer boxes({});
    select({2});
    controller().onOpenFile();
    ASSERT_EQ(ResultsTestEnvironment::instance().waitForOpened(1).size(), 1u);
    select({1});
    controller().onOpenFile();
    ASSERT_TRUE(waitUntil([&] { return !boxes.texts.empty(); }));
    for (int round = 0; round < 50; ++round) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"没有能打开这个文件的程序，或者打开失败：\n" + entries[1].path});
}

TEST_F(ResultsWindowTest, AFailureArrivingAfterTheWindowClosedIsDropped) {
    const FileEntries entries = files({"1", "1"});
    open(entries);
    select({0});
    controller().onOpenFile();
    ASSERT_TRUE(shell_.lastFailure);
    {
        BoxAnswerer boxes({});
        shell_.lastFailure();  // while the window is open, the user is told
        EXPECT_EQ(boxes.texts.size(), 1u);
    }
    window_.reset();
    BoxAnswerer boxes({});
    shell_.lastFailure();
    QApplication::processEvents();
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(ResultsWindowTest, DeleteMovesEverySelectedFileToTheTrashInOneGo) {
    FileEntries entries;
    for (int i = 0; i < 6; ++i) entries.push_back(file("trash-" + std::to_string(i) + "-\xFF.bin", std::to_string(i / 2 + 1)));
    open(entries);

    select({2, 5});
    BoxAnswerer boxes({true});
    QTest::keyClick(&list(), Qt::Key_Delete, Qt::ShiftModifier);

    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "确定要将选中的 2 个文件移到回收站吗？");
    ASSERT_EQ(shell_.trashCalls.size(), 1u);
    EXPECT_EQ(shell_.trashCalls[0], (std::vector<std::string>{entries[2].path, entries[5].path}));
    const std::string trash = ResultsTestEnvironment::instance().trashDir();
    for (int i : {2, 5}) {
        const std::string name = "trash-" + std::to_string(i) + "-\xFF.bin";
        EXPECT_FALSE(pathExists(entries[i].path));
        EXPECT_EQ(readFile(trash + "files/" + name), "same");
        EXPECT_TRUE(pathExists(trash + "info/" + name + ".trashinfo"));
    }
    EXPECT_EQ(column(0), (std::vector<std::string>{"trash-0-\xFF.bin", "trash-1-\xFF.bin", "trash-3-\xFF.bin",
                                                   "trash-4-\xFF.bin"}));

    // The menu item does the same.
    select({0});
    BoxAnswerer again({true});
    window_->menu()->actions()[3]->trigger();
    EXPECT_EQ(column(0), (std::vector<std::string>{"trash-1-\xFF.bin", "trash-3-\xFF.bin", "trash-4-\xFF.bin"}));
}

TEST_F(ResultsWindowTest, RefusingTheConfirmationKeepsEveryRowAndFile) {
    const FileEntries entries = files({"1", "1", "2", "2"});
    open(entries);
    select({0, 2, 3});
    BoxAnswerer boxes({false});
    QTest::keyClick(&list(), Qt::Key_Delete);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(shell_.trashCalls.empty());
    EXPECT_EQ(list().rowCount(), 4);
    for (const FileEntry& entry : entries) EXPECT_TRUE(pathExists(entry.path));
}

TEST_F(ResultsWindowTest, TheQuestionWarnsWhenAGroupWouldKeepNoCopy) {
    open(files({"1", "1", "2", "2", "2", "3", "3"}));
    const std::pair<std::vector<int>, std::string> cases[] = {
        {{0, 2}, "确定要将选中的 2 个文件移到回收站吗？"},
        {{0, 1}, "确定要将选中的 2 个文件移到回收站吗？\n其中 1 组的文件将不再保留任何副本！"},
        {{0, 1, 2, 3, 5, 6}, "确定要将选中的 6 个文件移到回收站吗？\n其中 2 组的文件将不再保留任何副本！"},
        {{0, 1, 2, 3, 4, 5, 6}, "确定要将选中的 7 个文件移到回收站吗？\n其中 3 组的文件将不再保留任何副本！"},
    };
    for (const auto& [rows, question] : cases) {
        select(rows);
        BoxAnswerer boxes({false});
        controller().onDeleteToRecycleBin();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], question);
    }
    EXPECT_EQ(list().rowCount(), 7);
}

TEST_F(ResultsWindowTest, FilesThatCouldNotBeMovedKeepTheirRowsAndAreNamedOnce) {
    const FileEntries entries = files({"1", "1", "2", "2"});
    open(entries);
    shell_.refuse = {entries[1].path, entries[3].path};
    select({0, 1, 3});
    BoxAnswerer boxes({true, true});
    controller().onDeleteToRecycleBin();
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[1], "以下文件未能移到回收站，仍保留在原处：\n" + entries[1].path + "\n" + entries[3].path);
    EXPECT_EQ(column(0), (std::vector<std::string>{"f1.bin", "f2.bin", "f3.bin"}));
    EXPECT_TRUE(pathExists(entries[1].path));
    EXPECT_TRUE(pathExists(entries[3].path));
}

TEST_F(ResultsWindowTest, RefreshKeepsOnlyGroupsWithAPartner) {
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"1", "1", "2", "3", "3"}, {"1", "1", "3", "3"}},
        {{"1", "2", "3"}, {}},
        {{"1", "1", "1", "2", "2"}, {"1", "1", "1", "2", "2"}},
    };
    for (const auto& [before, after] : cases) {
        open(files(before));
        QTest::keyClick(&list(), Qt::Key_F5, Qt::ControlModifier);
        EXPECT_EQ(groups(), after);
        EXPECT_EQ(caption(), "刷新完毕，共有 " + std::to_string(after.size()) + " 项");
        window_.reset();
    }
}

TEST_F(ResultsWindowTest, RefreshDropsAFileDeletedOutsideAndThenItsPartner) {
    const FileEntries entries = files({"1", "1", "2", "2", "2"});
    open(entries);
    std::filesystem::remove(entries[1].path);
    std::filesystem::remove(entries[3].path);
    QTest::keyClick(&list(), Qt::Key_F5);
    EXPECT_EQ(column(0), (std::vector<std::string>{"f2.bin", "f4.bin"}));
    EXPECT_EQ(caption(), "刷新完毕，共有 2 项");
}

TEST_F(ResultsWindowTest, ARefreshWhileFillingLeavesTheRowsAppendedLaterAlone) {
    // Every row names one real file; the groups pair rows 1 and 2, 3 and 4, and so on, so row 0
    // is alone and the last row present may have its partner still to come.
    constexpr int kEntries = 100000;
    openFilling(kEntries, [](int i) { return std::to_string((i + 1) / 2); });

    const int present = list().rowCount();
    ASSERT_LT(present, kEntries);
    const int removed = present % 2 == 0 ? 2 : 1;  // row 0, and the last row when its partner is missing
    controller().refreshResults();
    EXPECT_EQ(list().rowCount(), present - removed);
    EXPECT_EQ(caption(), "刷新完毕，共有 " + std::to_string(present - removed) + " 项");

    ASSERT_TRUE(waitUntil([this] { return !controller().filling(); }));
    EXPECT_EQ(list().rowCount(), kEntries - removed);
    // The first row appended after the refresh stays, even when its partner was removed.
    EXPECT_EQ(runtime_.cellText(controls::kResultsList, present - removed, 3), std::to_string((present + 1) / 2));
    EXPECT_EQ(caption(), "导入完毕，共有 " + std::to_string(kEntries - removed) + " 项");
}

}  // namespace
}  // namespace lanjing::testing
