// The results window and its list: controls and settings, filling from the duplicates,
// column fitting, relayout on maximise and restore, group shading, closing while filling.
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "ui/results/group_shading.h"
#include "ui/results/result_texts.h"
#include "ui/results/results_fixture.h"

namespace lanjing::testing {
namespace {

// open({}) with no entries still builds the whole window, so every control can be checked without
// any rows.
TEST_F(ResultsWindowTest, WindowAndControlsAsDefined) {
    open({});
    QDialog& dialog = *window_->dialog();
    EXPECT_EQ(dialog.objectName().toStdString(), controls::kResultsWindow);
    // The trailing spaces are part of the expected title.
    EXPECT_EQ(dialog.windowTitle().toStdString(), "岚镜-重复文件查找（ F5 刷新）           ");
    // Both images are converted to one format, so the comparison is by pixels rather than by how
    // each image was stored.
    EXPECT_TRUE(dialog.windowIcon().pixmap(256, 256).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                QImage(LANJING_SOURCE_DIR "/packaging/icons/256/lanjing.png").convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(dialog.size(), QSize(800, 600));
    // With equal minimum and maximum sizes the border cannot be dragged, yet the maximise button
    // below keeps maximising possible.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());  // fixed border
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);

    QTableWidget& table = list();
    EXPECT_EQ(table.objectName().toStdString(), controls::kResultsList);
    // The fourth column holds the group text. It has an empty header and is sized to zero width
    // once filled.
    ASSERT_EQ(table.columnCount(), 4);
    const char* headers[] = {"文件名", "大小", "路径", ""};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(table.horizontalHeaderItem(column)->text().toStdString(), headers[column]);
    EXPECT_EQ(table.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(table.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(table.showGrid());
    EXPECT_FALSE(table.isSortingEnabled());
    EXPECT_TRUE(table.horizontalHeader()->sectionsMovable());
    EXPECT_EQ(table.font().family().toStdString(), "宋体");
    EXPECT_EQ(table.font().pixelSize(), 14);
    // The inactive highlight equals the active one, so selected rows keep their colour when the
    // window loses focus.
    EXPECT_EQ(table.palette().color(QPalette::Inactive, QPalette::Highlight),
              table.palette().color(QPalette::Active, QPalette::Highlight));

    QLabel& status = *window_->status();
    EXPECT_EQ(status.objectName().toStdString(), controls::kResultsStatus);
    EXPECT_EQ(status.alignment(), Qt::AlignCenter);
    EXPECT_EQ(status.palette().color(QPalette::WindowText), QColor(255, 128, 0));
    EXPECT_FALSE(status.autoFillBackground());
    EXPECT_EQ(status.size(), QSize(273, 24));

    QMenu& menu = *window_->menu();
    EXPECT_EQ(menu.objectName().toStdString(), "右键菜单");
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text().toStdString(), "打开文件");
    EXPECT_EQ(items[1]->text().toStdString(), "打开文件位置");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text().toStdString(), "删除到回收站");

    // Escape does not close the window and lose the list.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
}

// The window is never shown, so these are the geometry and status text set in the constructor
// before any relayout or filling.
TEST_F(ResultsWindowTest, ControlsStartAtTheirDefinedPlaces) {
    state_.duplicates = {};
    ResultsWindow window(nullptr, state_, runtime_, shell_);
    EXPECT_EQ(window.list()->geometry(), QRect(28, 20, 738, 500));
    EXPECT_EQ(window.status()->geometry(), QRect(260, 528, 273, 24));
    for (int column = 0; column < 4; ++column) EXPECT_EQ(window.list()->columnWidth(column), column == 0 ? 400 : 100);
    EXPECT_EQ(window.status()->text().toStdString(), "数据库导入中…………");
}

// The entries mix Chinese names, spaces and bytes that are not UTF-8. Each column must keep the
// exact bytes: the name after the last slash, and the folder with its trailing slash.
TEST_F(ResultsWindowTest, ListsEveryDuplicateWithItsExactPathBytes) {
    const FileEntries entries = {
        file("甲/报告.pdf", "1", std::string(1536, 'a')),
        file("乙/报告.pdf", "1", std::string(1536, 'a')),
        file("odd \xFF\xFE/\xC0name.bin", "2", "xy"),
        file("odd \xFF\xFE/\xC0name2.bin", "2", "xy"),
    };
    open(entries);

    EXPECT_EQ(caption(), "导入完毕，共有 4 项");
    ASSERT_EQ(runtime_.rowCount(controls::kResultsList), 4);
    EXPECT_EQ(column(0), (std::vector<std::string>{"报告.pdf", "报告.pdf", "\xC0name.bin", "\xC0name2.bin"}));
    EXPECT_EQ(column(1), (std::vector<std::string>{"1.50 KB", "1.50 KB", "2 字节", "2 字节"}));
    EXPECT_EQ(column(2), (std::vector<std::string>{folder_ + "甲/", folder_ + "乙/", folder_ + "odd \xFF\xFE/",
                                                   folder_ + "odd \xFF\xFE/"}));
    EXPECT_EQ(groups(), (std::vector<std::string>{"1", "1", "2", "2"}));
    // rowPath gives each row's full path, and an empty string for a row past the end.
    for (int row = 0; row < 4; ++row) EXPECT_EQ(controller().rowPath(row), entries[row].path);
    EXPECT_EQ(controller().rowPath(4), "");
    // The group column stays hidden at zero width after filling.
    EXPECT_EQ(list().columnWidth(3), 0);

    // The filler reports progress through the shared state, here 4 of 4 in the filling phase.
    EXPECT_EQ(state_.progress.phase, kFillingResults);
    EXPECT_EQ(state_.progress.progressIndex, 4);
    EXPECT_EQ(state_.progress.progressTotal, 4);

    // Closing the dialog empties state_.duplicates.
    window_->dialog()->close();
    EXPECT_TRUE(state_.duplicates.empty());
}

TEST_F(ResultsWindowTest, FittingCutsALongNameToTheRoomLeft) {
    const std::string longName(200, 'n');
    open({file(longName + "1", "1"), file(longName + "2", "1")});
    // The room is the list width minus 100 minus the size column. A 200-character name needs more
    // than that, so the first column is capped at the room plus 20.
    const int room = list().width() - 100 - list().columnWidth(1);
    EXPECT_EQ(list().columnWidth(0), room + 20);
    EXPECT_EQ(list().columnWidth(3), 0);

    // A short name keeps its fitted width plus 20.
    window_.reset();
    open({file("a", "1"), file("b", "1")});
    // resizeColumnToContents gives the width the short name needs. fitResultColumns then adds 20
    // because that sum stays under the cap, as the last check confirms.
    list().resizeColumnToContents(0);
    const int fitted = list().columnWidth(0);
    controller().fitResultColumns();
    EXPECT_EQ(list().columnWidth(0), fitted + 20);
    EXPECT_LT(fitted + 20, list().width() - 100 - list().columnWidth(1) + 20);
}

TEST_F(ResultsWindowTest, MaximiseAndRestoreLayTheWindowOutAgain) {
    const std::string longName(200, 'n');
    open({file(longName + "1", "1"), file(longName + "2", "1")});
    QDialog& dialog = *window_->dialog();
    // The list keeps 28 pixels at each side and 20 above and below, and the 273-wide status sits
    // centred under it. At 800 by 600 the list is 744 by 560 at (28, 20), and the status is at x
    // 263, y 580.
    auto expectLaidOut = [&] {
        const int width = dialog.width(), height = dialog.height();
        EXPECT_EQ(list().geometry(), QRect(28, 20, width - 56, height - 40));
        EXPECT_EQ(window_->status()->geometry(), QRect((width - 273) / 2, 20 + height - 40, 273, 24));
        EXPECT_EQ(list().columnWidth(0), list().width() - 100 - list().columnWidth(1) + 20);
    };
    expectLaidOut();
    // Once shown, the list has grown from the constructor's 738 by 500 to 744 by 560.
    EXPECT_EQ(list().geometry(), QRect(28, 20, 744, 560));

    dialog.showMaximized();
    // The height is awaited as well as the maximised state, so the layout is checked at the new
    // size.
    ASSERT_TRUE(waitUntil([&] { return dialog.isMaximized() && dialog.height() > 600; }));
    QApplication::processEvents();
    expectLaidOut();

    dialog.showNormal();
    // Restoring must bring back exactly 800 by 600, and the fixed border must return with it.
    ASSERT_TRUE(waitUntil([&] { return dialog.size() == QSize(800, 600); }));
    QApplication::processEvents();
    expectLaidOut();
    EXPECT_EQ(list().geometry(), QRect(28, 20, 744, 560));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
}

TEST_F(ResultsWindowTest, AlternateGroupsGetAlternateShadesRecomputedAfterChanges) {
    open(files({"1", "1", "2", "2", "3", "3", "4", "4"}));
    auto shades = [&] {
        std::vector<bool> grey;
        for (int row = 0; row < list().rowCount(); ++row) grey.push_back(groupShade(list(), row) == kGroupShadeGrey);
        return grey;
    };
    // Shades alternate by group, starting with white: groups 1 and 3 are white, 2 and 4 grey, two
    // rows each.
    EXPECT_EQ(shades(), (std::vector<bool>{false, false, true, true, false, false, true, true}));

    // The shade is what the list shows.
    list().clearSelection();
    // The viewport is grabbed with no selection so no highlight covers the shade. The pixel 3 in
    // from a size cell's corner stays clear of the grid line.
    const QImage image = list().viewport()->grab().toImage();
    auto shown = [&](int row) {
        const QRect cell = list().visualRect(list().model()->index(row, 1));
        return image.pixelColor(cell.left() + 3, cell.top() + 3);
    };
    EXPECT_EQ(shown(1), kGroupShadeWhite);
    EXPECT_EQ(shown(2), kGroupShadeGrey);
    EXPECT_EQ(shown(4), kGroupShadeWhite);

    // Group 2 loses a file outside the program: F5 drops both of its rows and the shades follow.
    std::filesystem::remove(controller().rowPath(2));
    controller().refreshResults();
    EXPECT_EQ(groups(), (std::vector<std::string>{"1", "1", "3", "3", "4", "4"}));
    EXPECT_EQ(shades(), (std::vector<bool>{false, false, true, true, false, false}));

    // Deleting the rows of group 1 makes group 3 the first, white group.
    runtime_.deleteRow(controls::kResultsList, 0);
    runtime_.deleteRow(controls::kResultsList, 0);
    EXPECT_EQ(shades(), (std::vector<bool>{false, false, true, true}));
}

TEST_F(ResultsWindowTest, ShadesFollowWhenScatteredRowsGoAtOnce) {
    // Twenty pairs, each followed by a lone row: the refresh removes twenty scattered rows.
    std::vector<std::string> before, after;
    std::vector<bool> expected;
    for (int pair = 0; pair < 20; ++pair) {
        for (const char* suffix : {"a", "a", "b"}) before.push_back(std::to_string(pair) + suffix);
        after.insert(after.end(), 2, std::to_string(pair) + "a");
        // After the refresh pair N keeps its two "a" rows, shaded grey when N is odd.
        expected.insert(expected.end(), 2, pair % 2 == 1);
    }
    open(files(before));
    for (int row = 0; row < list().rowCount(); ++row) groupShade(list(), row);  // shades worked out before
    controller().refreshResults();
    ASSERT_EQ(groups(), after);
    std::vector<bool> grey;
    for (int row = 0; row < list().rowCount(); ++row) grey.push_back(groupShade(list(), row) == kGroupShadeGrey);
    EXPECT_EQ(grey, expected);
}

// Two hundred thousand entries in folders that do not exist make the fill last long enough to be
// caught partway.
TEST_F(ResultsWindowTest, ClosingWhileFillingStopsTheFillerAndEmptiesTheList) {
    FileEntries entries;
    entries.reserve(200000);
    for (int i = 0; i < 200000; ++i)
        entries.push_back(FileEntry{"/nonexistent/folder " + std::to_string(i / 100) + "/file " + std::to_string(i),
                                    1048576 + i / 2, 2, std::to_string(i / 2 + 1)});
    state_.duplicates = std::move(entries);
    window_ = std::make_unique<ResultsWindow>(nullptr, state_, runtime_, shell_);
    window_->show();
    ASSERT_TRUE(waitUntil([this] { return list().rowCount() > 0; }));
    // Seeing a first row while filling is still true ensures the close happens mid-fill.
    ASSERT_TRUE(controller().filling());

    window_->dialog()->close();

    // The close stops the filler at once, before any more events are processed.
    EXPECT_FALSE(controller().filling());
    EXPECT_TRUE(state_.duplicates.empty());
    EXPECT_LT(list().rowCount(), 200000);
    const int rows = list().rowCount();
    // Processing events after the close shows that no queued append lands afterwards.
    QApplication::processEvents();
    EXPECT_EQ(list().rowCount(), rows);  // nothing arrives after the close
    // The caption keeps the import text because filling never completed.
    EXPECT_EQ(caption(), "数据库导入中…………");
    window_.reset();
}

TEST_F(ResultsWindowTest, DestroyingTheWindowWhileFillingIsSafeToo) {
    FileEntries entries;
    for (int i = 0; i < 100000; ++i) entries.push_back(FileEntry{"/nonexistent/" + std::to_string(i), 2048, 2, "1"});
    state_.duplicates = std::move(entries);
    window_ = std::make_unique<ResultsWindow>(nullptr, state_, runtime_, shell_);
    window_->show();
    ASSERT_TRUE(waitUntil([this] { return list().rowCount() > 0; }));
    // Destroying the window without closing it first must still stop the filler and empty the
    // duplicates.
    window_.reset();
    EXPECT_TRUE(state_.duplicates.empty());
}

}  // namespace
}  // namespace lanjing::testing
