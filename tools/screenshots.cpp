// Screenshots of the program's windows for the README and for a look by eye: the real main
// window and results window, run on a generated folder that a mount-table fixture presents as
// the only drive. scripts/screenshots.sh prepares the folders and runs this under Xvfb.
//
//   lanjing_screenshots <output folder> <program folder> <system root> <python>
//
// <python> is run in place of python3; the script passes one that waits a moment first, so that
// the busy window can be seen.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

#include "job/control_names.h"
#include "app/main_controller.h"
#include "app/qt_desktop_program.h"
#include "app/worker.h"
#include "platform/qt_window_runtime.h"
#include "ui/main/main_window.h"

namespace {

QWidget* visibleWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == QString::fromUtf8(name)) return widget;
    return nullptr;
}

bool save(QWidget* widget, const std::string& file) {
    const bool saved = widget && widget->grab().save(QString::fromStdString(file));
    std::printf("%s %s\n", saved ? "saved" : "FAILED", file.c_str());
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <output folder> <program folder> <system root> <python>\n", argv[0]);
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);

    lanjing::DesktopSetup setup;
    setup.programDir = argv[2];
    setup.systemRoot = argv[3];
    const std::string python = argv[4];
    setup.scanJob = [python](lanjing::AppState& state, lanjing::JobContext& ctx) {
        ctx.python = python;
        lanjing::runScanJob(state, ctx);
    };
    lanjing::DesktopProgram program(setup);
    if (!program.start()) return 1;
    lanjing::QtWindowRuntime& runtime = program.runtime();
    QWidget* main = &program.window();

    // The steps, each waiting for what the window shows; a poll every 50 ms moves them on.
    int step = 0;
    int failures = 0;
    int polls = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++polls;
        if (polls > 60 * 20) {
            std::fprintf(stderr, "timed out at step %d\n", step);
            QCoreApplication::exit(1);
            return;
        }
        switch (step) {
        case 0: {  // the About page, then tick the drive, choose "10 MB" and start
            if (polls < 10) return;
            auto* tabs = main->findChild<QTabWidget*>(QString::fromUtf8(lanjing::controls::kTabs));
            tabs->setCurrentIndex(1);
            failures += !save(main, out + "main-about.png");
            tabs->setCurrentIndex(0);
            program.controller().onSelectAll();
            runtime.setComboSelection(lanjing::controls::kSizeCombo, 4);
            main->findChild<QPushButton*>(QString::fromUtf8(lanjing::controls::kStart))->click();
            step = 1;
            return;
        }
        case 1:  // busy while the interpreter compares
            if (!runtime.caption(lanjing::controls::kLabel1).starts_with("相同大小的文件筛选中")) return;
            failures += !save(main, out + "main-busy.png");
            step = 2;
            return;
        case 2: {  // done: the results window has filled its list
            QWidget* results = visibleWindow(lanjing::controls::kResultsWindow);
            if (!results || !runtime.caption(lanjing::controls::kResultsStatus).starts_with("导入完毕")) return;
            failures += !save(main, out + "main-done.png");
            failures += !save(results, out + "results.png");
            results->close();
            step = 3;
            return;
        }
        default:  // the results window has closed: end the program the usual way
            if (visibleWindow(lanjing::controls::kResultsWindow)) return;
            poll.stop();
            main->close();
            return;
        }
    });
    poll.start(50);
    const int code = app.exec();
    return code != 0 ? code : (failures != 0 || step != 3 ? 1 : 0);
}
