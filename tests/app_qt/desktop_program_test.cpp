// The whole program on real widgets offscreen: start-up with the Python notice, a search of a
// folder presented as a drive through to the summary and the results window, and the shutdown
// that records the end of the first use.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <regex>

#include "job/control_names.h"
#include "app/qt_desktop_program.h"
#include "app_qt/private_session.h"
#include "platform/ini_file.h"
#include "platform/qt_window_runtime.h"
#include "support/drive_fixture.h"
#include "support/temp_tree.h"
#include "ui/main/main_window.h"

namespace lanjing {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

QWidget* visibleWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == q(name)) return widget;
    return nullptr;
}

TEST(DesktopProgram, FirstStartSearchSummaryResultsAndShutdown) {
    testing::TempTree tree;
    const std::string content(10 << 20, 'a');  // exactly 10 MB: at the smallest minimum size
    tree.writeFile("drive/照片/a.bin", content);
    tree.writeFile("drive/备份/a.bin", content);
    tree.writeFile("drive/other.bin", std::string(10 << 20, 'b'));  // same size, other content
    tree.writeFile("drive/small.txt", "small");
    testing::DriveFixture fixture(tree);
    const std::string drive = tree.path("drive");
    fixture.addMount(drive, "ext4", "/dev/sdb1", "8:17");
    const std::string programDir = tree.path("program");
    tree.makeDir("program");

    DesktopSetup setup;
    setup.programDir = programDir;
    setup.systemRoot = fixture.root();
    DesktopProgram program(setup);

    // First use: the Python notice comes with OK and Cancel; OK goes on to the idle window.
    QString noticeTitle;
    auto* presser = new QTimer();
    QObject::connect(presser, &QTimer::timeout, presser, [&, presser] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        presser->stop();
        presser->deleteLater();
        noticeTitle = box->windowTitle();
        EXPECT_NE(box->button(QMessageBox::Cancel), nullptr);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    presser->start(10);
    ASSERT_TRUE(program.start());
    EXPECT_EQ(noticeTitle, q("提示！"));
    MainWindow& window = program.window();
    ASSERT_TRUE(window.isVisible());

    auto* drives = window.findChild<QListWidget*>(q(controls::kDriveList));
    ASSERT_EQ(drives->count(), 1);
    EXPECT_EQ(drives->item(0)->text().toStdString(), drive + " 本地磁盘");
    auto* sizes = window.findChild<QComboBox*>(q(controls::kSizeCombo));
    EXPECT_EQ(sizes->currentText(), q("50 MB"));

    // The user ticks the drive, picks "10 MB" and starts.
    drives->setFocus();
    drives->setCurrentRow(0);
    QTest::keyClick(drives, Qt::Key_Space);
    EXPECT_EQ(program.state().selectedDrives, std::vector<std::string>{drive});
    sizes->setCurrentIndex(4);

    // The results window opens modally when the job is done; it is closed once it has filled.
    int resultRows = -1;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* results = visibleWindow(controls::kResultsWindow);
        if (!results || !program.runtime().caption(controls::kResultsStatus).starts_with("导入完毕")) return;
        resultRows = results->findChild<QTableWidget*>(q(controls::kResultsList))->rowCount();
        results->close();
    });
    closer.start(20);
    QTest::mouseClick(window.findChild<QPushButton*>(q(controls::kStart)), Qt::LeftButton);
    EXPECT_TRUE(program.runtime().isDisabled(controls::kStart));

    QtWindowRuntime& runtime = program.runtime();
    const std::regex summary("耗时 [0-9]+ 秒 完成！");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::regex_match(runtime.caption(controls::kLabel1), summary) && resultRows >= 0 && !visibleWindow(controls::kResultsWindow); },
        60000))
        << runtime.caption(controls::kLabel1);
    closer.stop();
    EXPECT_EQ(runtime.caption(controls::kLabel2), "找到 2 个重复项目。");
    EXPECT_EQ(resultRows, 2);
    EXPECT_TRUE(program.state().duplicates.empty());
    EXPECT_EQ(runtime.caption(controls::kStart), "重新开始");
    EXPECT_FALSE(runtime.isDisabled(controls::kOpenDatabase));
    EXPECT_FALSE(runtime.isChecked(controls::kDriveList, 0));
    EXPECT_EQ(runtime.timerPeriod(controls::kTimer), 0);

    // Closing the window records that the first use is over.
    const std::string ini = programDir + "/岚镜重复文件-配置.ini";
    EXPECT_EQ(readIniValue(ini, "配置", "首次使用"), "");
    window.close();
    EXPECT_EQ(readIniValue(ini, "配置", "首次使用"), "否");
}

}  // namespace
}  // namespace lanjing
