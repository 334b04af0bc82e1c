// The selection helpers of the results list on real rows of real files: keep one per group by
// list order, modification time or path length, keep the clicked row, a folder, none; the
// summary of the selection; the last-copy warning after a helper; helpers while filling.
#include <fcntl.h>
#include <sys/stat.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <functional>

#include "platform/paths.h"
#include "ui/results/result_texts.h"
#include "ui/results/results_fixture.h"

namespace lanjing::testing {
namespace {

void setMtime(const std::string& path, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Eleven rows in five groups, as the list stands after a trash and with one file deleted
// outside the program (no F5 since):
//   0 aa/one.bin         g1  250 s     6 b/three.bin  g3   70 s
//   1 b/longer-name.bin  g1  300 s     7 c/three.bin  g3   60 s
//   2 c/<FF>名           g1  200 s     8 d/four.bin   g4   10 s  (its partner was trashed)
//   3 a/two.bin          g2  500 s+1   9 e/five.bin   g5  400 s
//   4 b/two.bin          g2  500 s+2  10 f/five.bin   g5  400 s
//   5 a/three.bin        g3   50 s, gone
class SelectionHelpersTest : public ResultsWindowTest {
protected:
    void openTheList() {
        struct Made {
            const char* name;
            const char* group;
            std::int64_t seconds;
            long nanoseconds;
            std::size_t size;
        };
        const Made made[] = {
            {"aa/one.bin", "1", 250, 0, 2000},       {"b/longer-name.bin", "1", 300, 0, 2000},
            {"c/\xFF名", "1", 200, 0, 2000},         {"a/two.bin", "2", 500, 1, 4},
            {"b/two.bin", "2", 500, 2, 4},           {"a/three.bin", "3", 50, 0, 4},
            {"b/three.bin", "3", 70, 0, 4},          {"c/three.bin", "3", 60, 0, 4},
            {"d/four.bin", "4", 10, 0, 4},           {"d/four-copy.bin", "4", 10, 0, 4},
            {"e/five.bin", "5", 400, 0, 4},          {"f/five.bin", "5", 400, 0, 4},
        };
        FileEntries entries;
        for (const Made& one : made) {
            entries.push_back(file(one.name, one.group, std::string(one.size, 'x')));
            setMtime(entries.back().path, one.seconds, one.nanoseconds);
        }
        open(entries);
        select({9});
        BoxAnswerer yes({true});
        controller().onDeleteToRecycleBin();
        ASSERT_FALSE(pathExists(entries[9].path));
        std::filesystem::remove(entries[5].path);
        ASSERT_EQ(list().rowCount(), 11);
    }
    std::vector<int> selected() { return runtime_.selectedRows(controls::kResultsList); }
    // Triggers the helper item of the menu with the given text, as after a right click on row.
    void useItem(const std::string& text, int row) {
        controller().setClickedRow(row);
        for (QAction* action : window_->menu()->actions())
            if (action->text().toStdString() == text) return action->trigger();
        FAIL() << "no menu item " << text;
    }
};

TEST_F(SelectionHelpersTest, EachHelperSelectsByItsRule) {
    openTheList();
    struct Case {
        const char* item;
        int clicked;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {"每组保留第一项，选中其余", -1, {1, 2, 4, 7, 10}},
        {"每组保留最新的，选中其余", -1, {0, 2, 3, 7, 10}},
        {"每组保留最旧的，选中其余", -1, {0, 1, 4, 6, 10}},
        {"每组保留路径最短的，选中其余", -1, {0, 1, 4, 7, 10}},
        {"保留此项，选中本组其余", 1, {0, 2}},
        {"保留此项，选中本组其余", 6, {7}},   // the gone row of the group is not selected
        {"保留此项，选中本组其余", 8, {}},    // a group down to one row
        {"选中此文件夹中的重复文件", 0, {0}},
        {"选中此文件夹中的重复文件", 3, {3, 5}},
        {"选中此文件夹中的重复文件", 4, {1, 4, 6}},
        {"取消全部选择", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " on row " + std::to_string(c.clicked));
        select({0, 8, 9});  // a selection before: every helper replaces it
        useItem(c.item, c.clicked);
        EXPECT_EQ(selected(), c.selected);
    }
    EXPECT_EQ(list().rowCount(), 11);
}

TEST_F(SelectionHelpersTest, TheClickedRowComesFromTheRightClickOrElseTheLowestSelectedRow) {
    openTheList();
    // A right click on row 4 pops the menu up and makes row 4 the clicked row.
    const QPoint position = cellCentre(4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, list().viewport()->mapToGlobal(position));
    QApplication::sendEvent(list().viewport(), &event);
    window_->menu()->hide();
    window_->menu()->actions()[9]->trigger();  // 保留此项，选中本组其余
    EXPECT_EQ(selected(), std::vector<int>{3});

    // No clicked row: the lowest selected row stands in.
    select({7, 9});
    useItem("保留此项，选中本组其余", -1);
    EXPECT_EQ(selected(), std::vector<int>{6});
}

TEST_F(SelectionHelpersTest, KeepingAFileThatIsGoneSelectsNothingAndSaysSo) {
    openTheList();
    select({1});
    BoxAnswerer boxes({});
    useItem("保留此项，选中本组其余", 5);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{fileGoneMessage(folder_ + "a/three.bin")});
    EXPECT_EQ(selected(), std::vector<int>{1});
}

TEST_F(SelectionHelpersTest, TheSummaryCountsTheSelectedFilesAndTheirBytes) {
    openTheList();
    useItem("每组保留第一项，选中其余", -1);
    EXPECT_EQ(caption(), "已选中 5 个文件，共 " + sizeText(2 * 2000 + 3 * 4));
    select({0});
    EXPECT_EQ(caption(), "已选中 1 个文件，共 1.95 KB");
    useItem("取消全部选择", -1);
    EXPECT_EQ(caption(), "已选中 0 个文件，共 0 字节");
    list().selectAll();
    EXPECT_EQ(caption(), "已选中 11 个文件，共 " + sizeText(3 * 2000 + 8 * 4));
    // F5 writes its designed text as before.
    QTest::keyClick(&list(), Qt::Key_F5);
    EXPECT_EQ(caption(), "刷新完毕，共有 9 项");
}

TEST_F(SelectionHelpersTest, KeepOneHelpersNeverLeaveAGroupWithoutACopyAndAFolderCan) {
    openTheList();
    for (const char* item : {"每组保留第一项，选中其余", "每组保留最新的，选中其余", "每组保留最旧的，选中其余",
                             "每组保留路径最短的，选中其余"}) {
        SCOPED_TRACE(item);
        useItem(item, -1);
        BoxAnswerer boxes({false});
        QTest::keyClick(&list(), Qt::Key_Delete);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], "确定要将选中的 5 个文件移到回收站吗？");
    }
    // The folder d/ holds the last row of group 4; the folder b/ one row of each of three
    // groups that keep a copy elsewhere.
    const std::pair<int, std::string> folders[] = {
        {8, "确定要将选中的 1 个文件移到回收站吗？\n其中 1 组的文件将不再保留任何副本！"},
        {4, "确定要将选中的 3 个文件移到回收站吗？"},
    };
    for (const auto& [row, question] : folders) {
        useItem("选中此文件夹中的重复文件", row);
        BoxAnswerer boxes({false});
        QTest::keyClick(&list(), Qt::Key_Delete);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], question);
    }
    EXPECT_EQ(list().rowCount(), 11);
}

TEST_F(ResultsWindowTest, HelpersActOnTheRowsPresentWhileTheFillerAppends) {
    // Every row names one real file; rows pair up in groups 0,0,1,1,2,2,...
    constexpr int kEntries = 100000;
    openFilling(kEntries, [](int i) { return std::to_string(i / 2); });

    const int present = list().rowCount();
    ASSERT_LT(present, kEntries);
    controller().selectAllButFirst();
    std::vector<int> expected;
    for (int row = 1; row < present; row += 2) expected.push_back(row);
    EXPECT_EQ(runtime_.selectedRows(controls::kResultsList), expected);
    EXPECT_EQ(caption(), "已选中 " + std::to_string(expected.size()) + " 个文件，共 " +
                             sizeText(4 * static_cast<std::int64_t>(expected.size())));

    ASSERT_TRUE(waitUntil([this] { return !controller().filling(); }));
    EXPECT_EQ(list().rowCount(), kEntries);
    EXPECT_EQ(runtime_.selectedRows(controls::kResultsList), expected);
    EXPECT_EQ(caption(), "导入完毕，共有 100000 项");
}

}  // namespace
}  // namespace lanjing::testing
