// The main window on real widgets offscreen: every control at its place with its caption and
// name, the size choices and their byte values, the window's size and buttons, and the wiring
// of its events.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/app_state.h"
#include "job/control_names.h"
#include "platform/qt_window_runtime.h"
#include "ui/main/main_window.h"

namespace lanjing {
namespace {

// Converts a UTF-8 literal so the Chinese titles and captions compare as the same text the window
// sets.
QString q(const char* text) { return QString::fromUtf8(text); }

struct MainWindowTest : ::testing::Test {
    // Shown at once so the geometry checks see the laid-out sizes.
    MainWindowTest() : window(runtime, state) { window.show(); }

    template <typename T>
    T* control(const char* name) {
        // A missing control fails the test here and comes back null for the caller to skip.
        T* found = window.findChild<T*>(q(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // A control's rectangle in the parent its place is given in: the tab control for the controls of its
    // pages, the window for the others.
    QRect placed(const char* name) {
        auto* widget = control<QWidget>(name);
        auto* tabs = control<QTabWidget>(controls::kTabs);
        // An empty rectangle, which matches no expected one, when a control is missing.
        if (!widget || !tabs) return QRect();
        // Controls on a page are placed relative to the tab widget; the tab widget itself and the
        // controls outside it by their geometry in the window.
        if (widget != tabs && tabs->isAncestorOf(widget)) return QRect(widget->mapTo(tabs, QPoint(0, 0)), widget->size());
        return widget->geometry();
    }

    AppState state;
    QtWindowRuntime runtime;
    MainWindow window;
};

TEST_F(MainWindowTest, EveryControlAtItsPlaceWithItsCaption) {
    const struct {
        const char* name;
        QRect rect;
        const char* caption;  // nullptr: no caption to check
    } layout[] = {
        {controls::kTabs, {19, 31, 296, 312}, nullptr},
        {controls::kDriveList, {40, 48, 158, 171}, nullptr},
        {controls::kSelectAll, {218, 83, 50, 32}, "全选"},
        {controls::kSelectNone, {218, 154, 50, 32}, "全否"},
        {controls::kSizeCombo, {67, 242, 80, 20}, nullptr},
        {controls::kSizeCaption, {160, 240, 58, 24}, "以上文件"},
        {controls::kAboutText, {9, 69, 278, 236}, nullptr},
        {controls::kLink1, {112, 30, 72, 32}, nullptr},
        {controls::kLink2, {207, 30, 72, 32}, nullptr},
        {controls::kLink3, {17, 30, 72, 32}, nullptr},
        {controls::kStart, {91, 350, 152, 40}, "重新开始"},
        {controls::kLabel1, {17, 393, 300, 25}, ""},
        {controls::kLabel2, {17, 424, 300, 25}, ""},
        {controls::kDivider, {35, 462, 264, 3}, nullptr},
        {controls::kOpenDatabase, {116, 474, 101, 40}, "打开已有数据库"},
    };
    // Both pages are laid out once shown.
    auto* tabs = control<QTabWidget>(controls::kTabs);
    // Showing the About page once and coming back lays out both pages, so the About controls have
    // their final sizes.
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    for (const auto& entry : layout) {
        EXPECT_EQ(placed(entry.name), entry.rect) << entry.name;
        if (entry.caption) {
            // Captions are read back through the runtime, the same interface the program writes
            // them with.
            EXPECT_EQ(runtime.caption(entry.name), entry.caption) << entry.name;
        }
    }
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), q("搜索磁盘"));
    EXPECT_EQ(tabs->tabText(1), q("关于"));
    EXPECT_TRUE(tabs->widget(0)->isAncestorOf(control<QWidget>(controls::kDriveList)));
    EXPECT_TRUE(tabs->widget(1)->isAncestorOf(control<QWidget>(controls::kAboutText)));
}

TEST_F(MainWindowTest, StartsIdleWithItsStartingSettings) {
    EXPECT_EQ(window.objectName(), q(controls::kMainWindow));
    // The spaces inside and at the end of the title are part of it.
    EXPECT_EQ(window.windowTitle().toStdString(), "岚镜-重复文件查找   1.0 ");
    // The icon is compiled in: the same picture as the installed one.
    EXPECT_TRUE(window.windowIcon().pixmap(256, 256).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                QImage(LANJING_SOURCE_DIR "/packaging/icons/256/lanjing.png").convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(runtime.alignment(controls::kLabel1), 1);
    EXPECT_EQ(runtime.alignment(controls::kLabel2), 0);
    EXPECT_EQ(runtime.alignment(controls::kSizeCaption), 0);
    // The divider and the open-database button start disabled while the start button doesn't.
    EXPECT_TRUE(runtime.isDisabled(controls::kDivider));
    EXPECT_TRUE(runtime.isDisabled(controls::kOpenDatabase));
    EXPECT_FALSE(runtime.isDisabled(controls::kStart));
    auto* timer = control<QTimer>(controls::kTimer);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    // An inactive timer with period 0: no progress ticks until a period is set.
    EXPECT_EQ(runtime.timerPeriod(controls::kTimer), 0);
    EXPECT_EQ(control<QFrame>(controls::kDivider)->frameShape(), QFrame::HLine);
    // The drive list starts empty; nothing in the window's construction fills it.
    EXPECT_EQ(runtime.checkListCount(controls::kDriveList), 0);
    EXPECT_EQ(window.font().family(), q("宋体"));
}

TEST_F(MainWindowTest, SizeChoicesCarryTheirByteCounts) {
    auto* combo = control<QComboBox>(controls::kSizeCombo);
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    const struct {
        const char* text;
        std::int64_t bytes;
    } items[] = {{"500 MB", 524288000}, {"300 MB", 314572800}, {"100 MB", 104857600}, {"50 MB", 52428800}, {"10 MB", 10485760}};
    ASSERT_EQ(combo->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(combo->itemText(i), q(items[i].text));
        // Each item carries its byte count apart from its text, read back through the runtime.
        EXPECT_EQ(runtime.comboItemValue(controls::kSizeCombo, i), items[i].bytes) << items[i].text;
    }
}

TEST_F(MainWindowTest, FixedSizeCentredWithMinimiseButNoMaximise) {
    // The widget's size is the client area, while the centring below uses the outer size with the
    // frame.
    EXPECT_EQ(window.size(), QSize(MainWindow::kClientWidth, MainWindow::kClientHeight));
    // Equal minimum and maximum fix the size.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred by its outer size in the primary screen's free area: x = free.x + (free.width −
    // outer width) / 2 with integer division, and y likewise.
    EXPECT_EQ(window.pos(), QPoint(free.x() + (free.width() - MainWindow::kOuterWidth) / 2,
                                   free.y() + (free.height() - MainWindow::kOuterHeight) / 2));
}

TEST_F(MainWindowTest, EventsReachTheirHandlers) {
    std::vector<std::string> calls;
    window.setHandlers({
        .onSelectAll = [&] { calls.push_back("all"); },
        .onSelectNone = [&] { calls.push_back("none"); },
        .onCheckChanged = [&] { calls.push_back("ticks"); },
        .onStart = [&] { calls.push_back("start"); },
        .onOpenExisting = [&] { calls.push_back("open"); },
        .onClose = [&] { calls.push_back("close"); },
    });
    runtime.checkListAppend(controls::kDriveList, "/ 本地磁盘");
    runtime.checkListAppend(controls::kDriveList, "/home 本地磁盘");
    // A tick set by the program fires no change event; only a user's tick does, as the Space key
    // below shows.
    runtime.setChecked(controls::kDriveList, 0, true);  // the program's own tick: no event
    EXPECT_TRUE(calls.empty());

    QTest::mouseClick(control<QPushButton>(controls::kSelectAll), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(controls::kSelectNone), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(controls::kStart), Qt::LeftButton);
    // The button starts disabled, and Qt ignores clicks on a disabled button, so it is enabled
    // first.
    runtime.setDisabled(controls::kOpenDatabase, false);
    QTest::mouseClick(control<QPushButton>(controls::kOpenDatabase), Qt::LeftButton);
    auto* drives = control<QListWidget>(controls::kDriveList);
    drives->setFocus();
    drives->setCurrentRow(1);
    QTest::keyClick(drives, Qt::Key_Space);  // the user ticks the second drive
    EXPECT_TRUE(runtime.isChecked(controls::kDriveList, 1));
    window.close();
    // The handlers fire in the order of the actions that caused them.
    EXPECT_EQ(calls, (std::vector<std::string>{"all", "none", "start", "open", "ticks", "close"}));
}

TEST_F(MainWindowTest, TimerTicksShowTheProgress) {
    state.driveTexts = {"/", "/home"};
    // Listing phase with 3 of 4 done and a path under /home: 3/4 is 75 and /home is the longest
    // drive holding the path.
    state.progress.phase = kListingFiles;
    state.progress.progressIndex = 3;
    state.progress.progressTotal = 4;
    state.progress.setCurrentPath("/home/anna/");
    // A nonzero period starts the timer and each tick redraws the labels from the state, so the
    // wait polls until the label reads right, for up to 5 seconds.
    runtime.setTimerPeriod(controls::kTimer, 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runtime.caption(controls::kLabel1) == "/home 磁盘搜索中 75 %"; }, 5000));
    // Period 0 stops the timer before the window and state are destroyed.
    runtime.setTimerPeriod(controls::kTimer, 0);
}

}  // namespace
}  // namespace lanjing
