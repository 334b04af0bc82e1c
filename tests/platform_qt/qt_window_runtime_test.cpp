// The Qt window runtime on real widgets: controls by name, calls from a worker thread, message
// boxes that hold only their caller, shutdown, the list view's exact bytes and the check list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/qt_window_runtime.h"

namespace lanjing {
namespace {

// A window with one control of each kind the runtime handles.
struct TestWindow {
    // Every control is a child of the top-level window, so resetting the unique_ptr deletes all of
    // them. The runtime is handed no pointers and reaches each control by its object name, so each
    // setObjectName string must match the name the tests pass.
    TestWindow() {
        window = std::make_unique<QWidget>();
        window->setObjectName("测试窗口");
        window->resize(400, 300);
        label = new QLabel(window.get());
        label->setObjectName("标签");
        button = new QPushButton("按钮", window.get());
        button->setObjectName("按钮");
        combo = new QComboBox(window.get());
        combo->setObjectName("组合框");
        // Each item's value is stored as qint64 user data. The second value lies beyond the 32-bit
        // int range, and the test expects comboItemValue to return it in full.
        combo->addItem("50 MB", QVariant::fromValue<qint64>(52428800));
        combo->addItem("5 GB", QVariant::fromValue<qint64>(5368709120));
        checks = new QListWidget(window.get());
        checks->setObjectName("选择列表框");
        table = new QTableWidget(0, 3, window.get());
        table->setObjectName("列表");
        // Whole-row, extended selection lets the selection tests hold several complete rows at
        // once.
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The timer is parented like the widgets, so it is found by name as well. It is not
        // started here, so only setTimerPeriod makes it active.
        timer = new QTimer(window.get());
        timer->setObjectName("时钟");
    }
    // The unique_ptr owns the top-level window. The raw pointers are non-owning, because Qt's
    // parent deletes the children.
    std::unique_ptr<QWidget> window;
    QLabel* label;
    QPushButton* button;
    QComboBox* combo;
    QListWidget* checks;
    QTableWidget* table;
    QTimer* timer;
};

// Runs work on a new thread and spins the UI thread's events until it has finished.
template <typename Result>
Result fromWorker(std::function<Result()> work, int timeoutMs = 10000) {
    // The packaged_task carries the work's return value, or its exception, into the future, and
    // result.get() rethrows that exception on the UI thread.
    std::packaged_task<Result()> task(std::move(work));
    std::future<Result> result = task.get_future();
    std::thread worker(std::move(task));
    QElapsedTimer clock;
    clock.start();
    // A zero wait polls the future without blocking. Each turn serves up to 5 ms of UI events, so
    // runtime calls that the worker hands to the UI thread can run. After timeoutMs the loop gives
    // up, but join below still waits for the worker.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    return result.get();
}

// Returns the first visible QMessageBox among the top-level widgets, or nullptr if there is none.
// Boxes that are hidden but not yet deleted are skipped.
QMessageBox* visibleBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

// Presses a button of the next message box that appears, from a 10 ms repeating timer.
void pressWhenShown(QMessageBox::StandardButton which, std::function<bool()> ready = [] { return true; }) {
    // The timer has no parent and schedules its own deletion once it has clicked. It keeps polling
    // every 10 ms until both a box is visible and ready() is true.
    auto* presser = new QTimer();
    // Using presser as the context object ties the lambda's lifetime to the timer.
    QObject::connect(presser, &QTimer::timeout, presser, [presser, which, ready] {
        QMessageBox* box = visibleBox();
        // Because of short-circuiting, ready() is evaluated only once a box is visible, so callers
        // can inspect that box inside it.
        if (!box || !ready()) return;
        // The timer is stopped before the click, so a tick inside the click's handling cannot
        // press a second box.
        presser->stop();
        presser->deleteLater();
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    });
    presser->start(10);
}

TEST(QtWindowRuntime, PropertiesOfControlsFoundByName) {
    TestWindow w;
    QtWindowRuntime runtime;

    // The markup must appear literally. The runtime sets the label to plain text, as the
    // textFormat check confirms.
    runtime.setCaption("标签", "进度 <b>50</b> %");
    EXPECT_EQ(w.label->text().toStdString(), "进度 <b>50</b> %");
    EXPECT_EQ(w.label->textFormat(), Qt::PlainText);
    runtime.setCaption("按钮", "搜索中……");
    EXPECT_EQ(runtime.caption("按钮"), "搜索中……");
    // A caption on the top-level window becomes its window title.
    runtime.setCaption("测试窗口", "标题");
    EXPECT_EQ(w.window->windowTitle().toStdString(), "标题");
    // A name that matches no control reads back as an empty caption.
    EXPECT_EQ(runtime.caption("没有这个控件"), "");

    // Alignment code 1 maps to horizontal centring. Codes 2 and 0 are checked only by reading them
    // back.
    runtime.setAlignment("标签", 1);
    EXPECT_EQ(w.label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(runtime.alignment("标签"), 1);
    runtime.setAlignment("标签", 2);
    EXPECT_EQ(runtime.alignment("标签"), 2);
    runtime.setAlignment("标签", 0);
    EXPECT_EQ(runtime.alignment("标签"), 0);
    // After each horizontal change, vertical centring is still set.
    EXPECT_TRUE(w.label->alignment() & Qt::AlignVCenter);

    runtime.setDisabled("按钮", true);
    EXPECT_FALSE(w.button->isEnabled());
    EXPECT_TRUE(runtime.isDisabled("按钮"));
    runtime.setDisabled("按钮", false);
    EXPECT_FALSE(runtime.isDisabled("按钮"));

    // A positive period starts the timer at that interval. A period of 0 stops it, and the period
    // then reads back as 0.
    runtime.setTimerPeriod("时钟", 300);
    EXPECT_TRUE(w.timer->isActive());
    EXPECT_EQ(w.timer->interval(), 300);
    EXPECT_EQ(runtime.timerPeriod("时钟"), 300);
    runtime.setTimerPeriod("时钟", 0);
    EXPECT_FALSE(w.timer->isActive());
    EXPECT_EQ(runtime.timerPeriod("时钟"), 0);

    // The negative width is read back as 0, while x, y and height are kept.
    runtime.setGeometry("按钮", Rect{10, 20, -5, 30});
    EXPECT_EQ(runtime.geometry("按钮"), (Rect{10, 20, 0, 30}));
    runtime.setGeometry("按钮", Rect{1, 2, 80, 24});
    EXPECT_EQ(w.button->geometry(), QRect(1, 2, 80, 24));
    // The client size equals the 400×300 from the constructor, even though the window has not been
    // shown.
    EXPECT_EQ(runtime.clientWidth("测试窗口"), 400);
    EXPECT_EQ(runtime.clientHeight("测试窗口"), 300);
}

TEST(QtWindowRuntime, ComboSelectionAndItemValues) {
    TestWindow w;
    QtWindowRuntime runtime;
    runtime.setComboSelection("组合框", 1);
    EXPECT_EQ(w.combo->currentIndex(), 1);
    EXPECT_EQ(runtime.comboSelection("组合框"), 1);
    EXPECT_EQ(runtime.comboItemValue("组合框", 0), 52428800);
    EXPECT_EQ(runtime.comboItemValue("组合框", 1), 5368709120);
    // Any index outside 0..count-1, on either side, yields -1.
    EXPECT_EQ(runtime.comboItemValue("组合框", 2), -1);
    EXPECT_EQ(runtime.comboItemValue("组合框", -1), -1);
    // Selecting a row past the end leaves no selection, which reads back as -1.
    runtime.setComboSelection("组合框", 7);
    EXPECT_EQ(runtime.comboSelection("组合框"), -1);
}

TEST(QtWindowRuntime, CheckListKeepsBytesAndOnlyUserTicksRaiseTheEvent) {
    TestWindow w;
    QtWindowRuntime runtime;
    // The spy counts itemChanged. Through the appends and setChecked calls below it must stay at
    // 0, so the runtime's own changes do not raise the event.
    QSignalSpy changes(w.checks, &QListWidget::itemChanged);
    // The runtime must hand back these bytes exactly as given, even though the visible text is a
    // QString.
    const std::string odd = "/media/u\xff\xfe 本地磁盘";
    runtime.checkListAppend("选择列表框", "/ 本地磁盘");
    runtime.checkListAppend("选择列表框", odd);
    EXPECT_EQ(runtime.checkListCount("选择列表框"), 2);
    EXPECT_EQ(runtime.checkListText("选择列表框", 1), odd);
    // Reading one past the last item gives an empty string.
    EXPECT_EQ(runtime.checkListText("选择列表框", 2), "");
    EXPECT_FALSE(runtime.isChecked("选择列表框", 0));

    runtime.setChecked("选择列表框", 1, true);
    EXPECT_TRUE(runtime.isChecked("选择列表框", 1));
    EXPECT_EQ(w.checks->item(1)->checkState(), Qt::Checked);
    // Index 5 is beyond the two items, so the call changes nothing and the read gives false.
    runtime.setChecked("选择列表框", 5, true);  // out of range: nothing
    EXPECT_FALSE(runtime.isChecked("选择列表框", 5));
    EXPECT_EQ(changes.count(), 0);

    // A tick by the user (Space on the current item) does raise it.
    w.window->show();
    w.checks->setCurrentRow(0);
    w.checks->setFocus();
    QTest::keyClick(w.checks, Qt::Key_Space);
    EXPECT_TRUE(runtime.isChecked("选择列表框", 0));
    EXPECT_EQ(changes.count(), 1);
}

TEST(QtWindowRuntime, CheckListItemsInsertedRemovedAndMadeUntickable) {
    TestWindow w;
    QtWindowRuntime runtime;
    QSignalSpy changes(w.checks, &QListWidget::itemChanged);
    runtime.checkListAppend("选择列表框", "/ 本地磁盘");
    runtime.checkListAppend("选择列表框", "/x 排除");
    runtime.checkListInsert("选择列表框", 1, "/a\xff 文件夹");
    // Index 99 is past the end, so the item is appended after the existing three, making four.
    runtime.checkListInsert("选择列表框", 99, "/y 排除");  // past the end: appended
    ASSERT_EQ(runtime.checkListCount("选择列表框"), 4);
    EXPECT_EQ(runtime.checkListText("选择列表框", 1), "/a\xff 文件夹");
    EXPECT_EQ(runtime.checkListText("选择列表框", 2), "/x 排除");
    EXPECT_EQ(runtime.checkListText("选择列表框", 3), "/y 排除");
    // Inserted items get user-checkable flags. The tooltip shows the UTF-8 decoding of the stored
    // bytes.
    EXPECT_TRUE(w.checks->item(1)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(w.checks->item(1)->toolTip(), QString::fromUtf8("/a\xff 文件夹"));

    runtime.setChecked("选择列表框", 2, true);
    // The item is ticked first, so the checks below show that making it untickable also clears the
    // tick.
    runtime.setTickable("选择列表框", 2, false);
    QListWidgetItem* excluded = w.checks->item(2);
    EXPECT_FALSE(excluded->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(excluded->flags() & Qt::ItemIsEnabled);  // drawn greyed
    // The check-state data is removed entirely rather than set to unchecked, so no box is drawn.
    EXPECT_FALSE(excluded->data(Qt::CheckStateRole).isValid());  // no check box at all
    EXPECT_FALSE(runtime.isChecked("选择列表框", 2));
    // setChecked is ignored while the item is untickable, and it does not bring the check-state
    // data back.
    runtime.setChecked("选择列表框", 2, true);  // has no effect on it
    EXPECT_FALSE(runtime.isChecked("选择列表框", 2));
    EXPECT_FALSE(excluded->data(Qt::CheckStateRole).isValid());

    // The user cannot tick it either.
    w.window->show();
    w.checks->setCurrentRow(2);
    w.checks->setFocus();
    QTest::keyClick(w.checks, Qt::Key_Space);
    EXPECT_FALSE(runtime.isChecked("选择列表框", 2));

    // Once tickable again, setChecked takes effect as usual.
    runtime.setTickable("选择列表框", 2, true);
    runtime.setChecked("选择列表框", 2, true);
    EXPECT_TRUE(runtime.isChecked("选择列表框", 2));

    // Removing index 1 shifts later items up: the ticked item moves from 2 to 1 and keeps its
    // tick. Index 7 does not exist and is ignored.
    runtime.checkListRemove("选择列表框", 1);
    runtime.checkListRemove("选择列表框", 7);  // out of range: nothing
    ASSERT_EQ(runtime.checkListCount("选择列表框"), 3);
    EXPECT_EQ(runtime.checkListText("选择列表框", 1), "/x 排除");
    EXPECT_TRUE(runtime.isChecked("选择列表框", 1));
    // None of the insertions, removals, flag changes or ticks made through the runtime raised
    // itemChanged.
    EXPECT_EQ(changes.count(), 0);
}

TEST(QtWindowRuntime, ListViewKeepsExactBytesOfEveryCell) {
    TestWindow w;
    QtWindowRuntime runtime;
    const std::string badName = "bad\xff\xfe名.txt";
    const std::string folder = "/home/anna/\xc3(/";
    // Rows may have fewer cells than the table has columns. Here the third row has a single cell.
    runtime.appendRows("列表", {{badName, "1.50 KB", folder}, {"a.txt", "532 字节", "/srv/"}, {"b.txt"}});
    ASSERT_EQ(runtime.rowCount("列表"), 3);
    EXPECT_EQ(runtime.cellText("列表", 0, 0), badName);
    // Joining the folder cell and the name cell reproduces the original bytes. Each cell must
    // therefore round-trip byte for byte, not through a decoded QString.
    EXPECT_EQ(runtime.cellText("列表", 0, 2) + runtime.cellText("列表", 0, 0), folder + badName);
    // The visible text is the UTF-8 decoding of the bytes, while cellText returns the raw bytes.
    EXPECT_EQ(w.table->item(0, 0)->text(), QString::fromUtf8(badName.data(), badName.size()));
    EXPECT_EQ(runtime.cellText("列表", 2, 1), "");  // a short row leaves its other cells empty
    // Reading a row or a column out of range gives an empty string rather than failing.
    EXPECT_EQ(runtime.cellText("列表", 3, 0), "");
    EXPECT_EQ(runtime.cellText("列表", 0, 9), "");

    // setCellText keeps raw bytes in the same way appendRows does.
    runtime.setCellText("列表", 2, 1, "\x80");
    EXPECT_EQ(runtime.cellText("列表", 2, 1), "\x80");
    runtime.setCellText("列表", 1, 0, "c.txt");
    EXPECT_EQ(runtime.cellText("列表", 1, 0), "c.txt");

    runtime.deleteRow("列表", 1);
    // Row 8 is out of range after the deletion, so this call is a no-op.
    runtime.deleteRow("列表", 8);
    ASSERT_EQ(runtime.rowCount("列表"), 2);
    EXPECT_EQ(runtime.cellText("列表", 1, 0), "b.txt");

    // A second batch lands after the first, in order.
    std::vector<Row> batch;
    // Each row has four cells against three columns, and only the first column is read back. The
    // 1000 new rows follow the 2 that remain, so 1002 in all, with f0 at index 2 and f999 at index
    // 1001.
    for (int i = 0; i < 1000; ++i) batch.push_back({"f" + std::to_string(i), "1", "/d/", "7"});
    runtime.appendRows("列表", batch);
    ASSERT_EQ(runtime.rowCount("列表"), 1002);
    EXPECT_EQ(runtime.cellText("列表", 2, 0), "f0");
    EXPECT_EQ(runtime.cellText("列表", 1001, 0), "f999");
}

TEST(QtWindowRuntime, ListViewSelectionAndColumns) {
    TestWindow w;
    QtWindowRuntime runtime;
    runtime.appendRows("列表", {{"a", "1", "/x/"}, {"b", "2", "/y/"}, {"a much longer file name.iso", "3", "/z/"}, {"d"}});
    // With nothing selected, currentRow is -1 and selectedRows is empty.
    EXPECT_EQ(runtime.currentRow("列表"), -1);
    EXPECT_TRUE(runtime.selectedRows("列表").empty());
    // The selection is made directly through the selection model, rows 3 then 1. selectedRows
    // returns them in ascending order, and currentRow is expected to report 1.
    w.table->selectionModel()->select(w.table->model()->index(3, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.table->selectionModel()->select(w.table->model()->index(1, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(runtime.selectedRows("列表"), (std::vector<int>{1, 3}));
    EXPECT_EQ(runtime.currentRow("列表"), 1);

    runtime.setColumnWidth("列表", 0, 150);
    EXPECT_EQ(runtime.columnWidth("列表", 0), 150);
    // A width of -1 fits the column to its contents. It must be at least the advance of the
    // longest text and stay under the 400-pixel window width.
    runtime.setColumnWidth("列表", 0, -1);  // fit: at least as wide as the longest name
    const int fitted = runtime.columnWidth("列表", 0);
    EXPECT_GE(fitted, w.table->fontMetrics().horizontalAdvance("a much longer file name.iso"));
    EXPECT_LT(fitted, 400);
    // A width of 0 hides the column and reads back as 0. Any positive width shows it again.
    runtime.setColumnWidth("列表", 2, 0);
    EXPECT_TRUE(w.table->isColumnHidden(2));
    EXPECT_EQ(runtime.columnWidth("列表", 2), 0);
    runtime.setColumnWidth("列表", 2, 90);
    EXPECT_FALSE(w.table->isColumnHidden(2));
    EXPECT_EQ(runtime.columnWidth("列表", 2), 90);
}

// The state of a table that deleting rows must keep: every cell's text and kept bytes, the
// selected cells and the current cell.
struct TableState {
    // The snapshot keeps each cell's text plus its UserRole bytes, or "(none)" for a cell without
    // an item. It records the selected cells as an order-free set and the current cell as (row,
    // column), both -1 when there is no current index.
    explicit TableState(const QTableWidget& table) {
        for (int row = 0; row < table.rowCount(); ++row)
            for (int column = 0; column < table.columnCount(); ++column) {
                const QTableWidgetItem* item = table.item(row, column);
                cells.push_back(item ? item->text().toStdString() + "|" + item->data(Qt::UserRole).toByteArray().toStdString()
                                     : "(none)");
            }
        for (const QModelIndex& index : table.selectionModel()->selectedIndexes()) selected.emplace(index.row(), index.column());
        const QModelIndex at = table.selectionModel()->currentIndex();
        current = {at.row(), at.column()};
    }
    std::vector<std::string> cells;
    std::set<std::pair<int, int>> selected;
    std::pair<int, int> current;
};

TEST(QtWindowRuntime, DeletingRowsAtOnceEndsAsDeletingThemOneByOne) {
    constexpr int kRows = 60;
    // Up to 16 runs of rows go run by run, more in one pass: cases of both kinds.
    std::vector<int> everyThird, every, headAndOdd;
    // everyThird holds rows 1, 4, …, 58: 20 separate runs. headAndOdd is one run 0..25 followed by
    // the odd rows 27..59 as 17 single-row runs, 18 runs in all. The hand-written scattered case
    // has 15 runs, and every is a single run.
    for (int row = 1; row < kRows; row += 3) everyThird.push_back(row);
    for (int row = 0; row < kRows; ++row) every.push_back(row);
    for (int row = 0; row < kRows; ++row)
        if (row <= 25 || row % 2 == 1) headAndOdd.push_back(row);
    // In the repeats-and-strays case, -1 and kRows lie outside 0..59. The reference's removeRow
    // ignores them, so deleteRows must ignore them too, leaving runs {0}, {3,4}, {25} and {40}.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"the current row", {25}},
        {"one run", {10, 11, 12, 13}},
        {"a few runs, unordered, with repeats and strays", {40, 3, 3, 4, -1, kRows, 25, 0}},
        {"scattered single rows", everyThird},
        {"scattered runs", {1, 2, 5, 8, 9, 12, 15, 18, 19, 20, 21, 24, 28, 30, 33, 36, 40, 42, 50, 59}},
        {"the first rows through the current one, and scattered rows", headAndOdd},
        {"every row", every},
        {"none", {}},
    };
    for (const auto& [name, rows] : cases) {
        SCOPED_TRACE(name);
        TestWindow w;
        // The reference table has no object name and no parent, so only w.table is reached by the
        // runtime.
        QTableWidget reference(0, 3);
        QtWindowRuntime runtime;
        // Both tables are built identically so that their final states can be compared.
        for (QTableWidget* table : {w.table, &reference}) {
            table->setRowCount(kRows);
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < (row % 7 == 3 ? 1 : 3); ++column) {  // some short rows
                    const std::string bytes = "r" + std::to_string(row) + "c" + std::to_string(column) + "\xff";
                    auto* item = new QTableWidgetItem(QString::fromStdString("row " + std::to_string(row)));
                    item->setData(Qt::UserRole, QByteArray::fromStdString(bytes));
                    table->setItem(row, column, item);
                }
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            QItemSelectionModel& selection = *table->selectionModel();
            // Each run is selected across columns 0..2. The current cell (25, 1) lies inside run
            // 20..30, and NoUpdate sets it without changing the selection.
            const std::pair<int, int> selectedRuns[] = {{2, 4}, {7, 7}, {20, 30}, {45, 45}, {58, 59}};
            for (const auto& [top, bottom] : selectedRuns)
                selection.select(QItemSelection(table->model()->index(top, 0), table->model()->index(bottom, 2)),
                                 QItemSelectionModel::Select);
            selection.setCurrentIndex(table->model()->index(25, 1), QItemSelectionModel::NoUpdate);
        }
        // The set drops duplicates and sorts the rows. Walking it in reverse removes from the
        // bottom up, so each remaining index still names the intended row.
        std::set<int> descending(rows.begin(), rows.end());
        for (auto row = descending.rbegin(); row != descending.rend(); ++row) reference.removeRow(*row);

        runtime.deleteRows("列表", rows);
        EXPECT_EQ(w.table->rowCount(), reference.rowCount());
        const TableState batch(*w.table), oneByOne(reference);
        EXPECT_EQ(batch.cells, oneByOne.cells);
        EXPECT_EQ(batch.selected, oneByOne.selected);
        EXPECT_EQ(batch.current, oneByOne.current);
    }
}

TEST(QtWindowRuntime, CallsFromAWorkerRunOnTheUiThreadWhileItWaits) {
    TestWindow w;
    QtWindowRuntime runtime;
    QThread* titleThread = nullptr;
    // A direct connection runs the slot on the emitting thread, so titleThread records where the
    // title was actually changed.
    QObject::connect(w.window.get(), &QWidget::windowTitleChanged, w.window.get(),
                     [&] { titleThread = QThread::currentThread(); }, Qt::DirectConnection);
    // Each read sees the writes made just before it on the same worker, which shows that every
    // call has completed on the UI thread before returning.
    const std::string seen = fromWorker<std::string>([&] {
        runtime.setCaption("测试窗口", "来自工作线程");
        runtime.setCaption("标签", "C:/");
        runtime.appendRows("列表", {{"x"}});
        // Each call has taken effect by the time it returns.
        return runtime.caption("测试窗口") + "|" + runtime.caption("标签") + "|" +
               std::to_string(runtime.rowCount("列表"));
    });
    EXPECT_EQ(seen, "来自工作线程|C:/|1");
    // The title changed on the test's own thread, the one running the UI events.
    EXPECT_EQ(titleThread, QThread::currentThread());
}

TEST(QtWindowRuntime, WorkerBoxLeavesTheUiRunningAndHandsBackTheAnswer) {
    QtWindowRuntime runtime;
    // The ticker lives on the UI thread. Its count rises while the worker's box is up only if the
    // UI event loop keeps running.
    QTimer ticker;
    std::atomic<int> ticks{0};
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QString title;
    QString shownText;
    int ticksWhenShown = -1;
    // Cancel is pressed only after the timer has gone on ticking while the box is up.
    auto* presser = new QTimer();
    QObject::connect(presser, &QTimer::timeout, presser, [&, presser] {
        QMessageBox* box = visibleBox();
        if (!box) return;
        if (ticksWhenShown < 0) {
            ticksWhenShown = ticks;
            title = box->windowTitle();
            shownText = box->text();
            // No modal widget may be active while the worker's box is shown.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
        // Cancel is pressed only after at least three further ticks, about 60 ms at 20 ms each.
        if (ticks < ticksWhenShown + 3) return;
        presser->stop();
        presser->deleteLater();
        QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
    });
    presser->start(10);
    // The worker blocks in messageBox until the box is answered, while fromWorker keeps serving UI
    // events.
    const int answer = fromWorker<int>([&] { return runtime.messageBox("第一行\r\n第二行", kBoxOkCancel); });
    EXPECT_EQ(answer, kBoxAnswerCancel);
    EXPECT_GE(ticks, ticksWhenShown + 3);
    EXPECT_EQ(title.toStdString(), "信息：");
    // The "\r\n" in the message is shown as a single "\n".
    EXPECT_EQ(shownText.toStdString(), "第一行\n第二行");

    pressWhenShown(QMessageBox::Yes);
    // Yes is reported as kBoxAnswerOk. This box is also given an explicit title.
    EXPECT_EQ(fromWorker<int>([&] { return runtime.messageBox("删除？", kBoxYesNo, "确认"); }), kBoxAnswerOk);
}

TEST(QtWindowRuntime, BoxOnTheUiThreadIsModal) {
    QtWindowRuntime runtime;
    bool wasModal = false;
    // On the UI thread, messageBox blocks in a nested event loop where this timer still fires. The
    // ready callback records whether the box is the active modal widget.
    pressWhenShown(QMessageBox::Ok, [&] {
        wasModal = QApplication::activeModalWidget() == visibleBox();
        return true;
    });
    EXPECT_EQ(runtime.messageBox("未选择磁盘！", kBoxInformation), kBoxAnswerOk);
    EXPECT_TRUE(wasModal);
    pressWhenShown(QMessageBox::No);
    // No is reported as kBoxAnswerCancel.
    EXPECT_EQ(runtime.messageBox("继续？", kBoxYesNo), kBoxAnswerCancel);
}

TEST(QtWindowRuntime, ShutdownReleasesAWorkerWaitingOnABox) {
    TestWindow w;
    QtWindowRuntime runtime;
    std::promise<int> answer;
    std::future<int> answered = answer.get_future();
    // The worker blocks inside messageBox until an answer or shutdown releases it.
    std::thread worker([&] { answer.set_value(runtime.messageBox("等待中", kBoxOk)); });
    QElapsedTimer clock;
    clock.start();
    while (!visibleBox() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_NE(visibleBox(), nullptr);

    // Shutdown must release the waiting worker with kBoxAnswerCancel and take the box down.
    runtime.shutdown();
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    worker.join();
    EXPECT_EQ(answered.get(), kBoxAnswerCancel);
    // Sending the posted DeferredDelete events lets a box removed with deleteLater actually go
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(visibleBox(), nullptr);

    // Later calls from other threads return at once without touching the window; the UI thread's
    // own calls still work.
    std::thread late([&] {
        runtime.setCaption("标签", "迟到");
        EXPECT_EQ(runtime.messageBox("不会显示", kBoxOk), kBoxAnswerCancel);
        EXPECT_EQ(runtime.caption("标签"), "");
        EXPECT_EQ(runtime.comboSelection("组合框"), -1);
    });
    late.join();
    EXPECT_EQ(w.label->text(), "");
    // After shutdown, calls made on the UI thread itself still reach the controls.
    runtime.setCaption("标签", "界面线程");
    EXPECT_EQ(w.label->text().toStdString(), "界面线程");
}

TEST(QtWindowRuntime, FeedbackRunsItsHandlerLaterOnTheUiThread) {
    QtWindowRuntime runtime;
    std::atomic<int> runs{0};
    QThread* ranOn = nullptr;
    // Handlers are keyed by control name. postFeedback queues the handler rather than calling it.
    runtime.setFeedbackHandler("标签1", [&] {
        ++runs;
        ranOn = QThread::currentThread();
    });
    fromWorker<int>([&] {
        runtime.postFeedback("标签1");
        // A name with no handler is ignored.
        runtime.postFeedback("标签2");  // no handler: nothing
        return 0;
    });
    // The queued handler runs only when the UI thread processes its events.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, QThread::currentThread());

    runtime.postFeedback("标签1");
    // Even from the UI thread, postFeedback only queues the handler.
    EXPECT_EQ(runs, 1);  // posted, not run in place
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);

    // After shutdown, postFeedback queues nothing.
    runtime.shutdown();
    runtime.postFeedback("标签1");
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

TEST(QtWindowRuntime, SoundWithoutADeviceOrFileIsSilentAndReturns) {
    QtWindowRuntime runtime;
    // The buffer is too short to be a complete wave. Like the empty buffer, a missing file and a
    // directory, it must return without playing and without throwing.
    std::vector<std::uint8_t> notWave{'R', 'I', 'F', 'F', 0, 0};
    runtime.playWave(notWave);
    runtime.playWave({});
    runtime.playMusicFile("/nonexistent/大蛇.wei");
    runtime.playMusicFile("/");
    runtime.stopSound();
    // A worker's sound calls come back too (none of them waits for the sound).
    EXPECT_EQ(fromWorker<int>([&] {
                  runtime.playMusicFile("/nonexistent/大蛇.wei");
                  runtime.beep();
                  runtime.stopSound();
                  return 1;
              }),
              1);
}

}  // namespace
}  // namespace lanjing
