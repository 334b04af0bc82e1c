// The desktop program put together and its events wired to the main controller.
#include "app/qt_desktop_program.h"

#include <QCoreApplication>
#include <QThread>

#include "job/control_names.h"
#include "app/main_controller.h"
#include "app/worker.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/qt_shell.h"
#include "platform/qt_window_runtime.h"
#include "platform/sqlite_record_database.h"
#include "platform/tick_clock.h"
#include "ui/main/main_window.h"
#include "ui/results/results_window.h"

namespace lanjing {

// Declared in the order they come up; they go down in the reverse order, the controller first:
// it joins a job that outlived the shutdown's bounded wait, so that the window runtime, the
// record store and the state are never destroyed under a running job.
struct DesktopProgram::Parts {
    explicit Parts(DesktopSetup setup) : drives(setup.systemRoot) {
        // The window's About page looks for its music in the program directory: set it first.
        state.programDir = setup.programDir.empty() ? programDirectory() : setup.programDir;
        window = std::make_unique<MainWindow>(runtime, state);
        ControllerHooks hooks;
        hooks.scanJob = setup.scanJob ? std::move(setup.scanJob) : runScanJob;
        hooks.compareJob = runCompareJob;
        hooks.openResultsWindow = [this] { showResultsWindow(window.get(), state, runtime, shell); };
        controller = std::make_unique<MainController>(state, runtime, database, drives, clock, std::move(hooks));
    }

    AppState state;
    SqliteRecordDatabase database;
    DriveSource drives;
    SteadyTickClock clock;
    QtWindowRuntime runtime;
    QtShell shell;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainController> controller;
};

DesktopProgram::DesktopProgram(DesktopSetup setup) : parts_(std::make_unique<Parts>(std::move(setup))) {
    Parts& p = *parts_;
    p.runtime.setFeedbackHandler(controls::kLabel1, [&p] { p.controller->onJobDone(); });
    p.window->setHandlers({
        .onSelectAll = [&p] { p.controller->onSelectAll(); },
        .onSelectNone = [&p] { p.controller->onSelectNone(); },
        .onCheckChanged = [&p] { p.controller->rebuildSelection(); },
        .onStart = [&p] { p.controller->onStart(); },
        .onOpenExisting = [&p] { p.controller->onOpenExisting(); },
        // Closing the window ends the program: stop the job, close the databases, write the ini.
        .onClose =
            [&p] {
                p.controller->onMainWindowDestroyed();
                // Ends the running event loop. With none running there is nothing to end, and
                // exit() would make every event loop started later (a dialog's) return at once.
                if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
            },
    });
    p.window->setFolderHandlers({
        .onAddFolder = [&p](const std::string& path) { p.controller->onAddFolder(path); },
        .onExcludeFolder = [&p](const std::string& path) { p.controller->onExcludeFolder(path); },
        .onRemoveItem = [&p](int item) { p.controller->onRemoveItem(item); },
    });
}

DesktopProgram::~DesktopProgram() = default;

bool DesktopProgram::start() {
    if (!parts_->controller->onMainWindowCreated()) return false;
    parts_->window->show();
    return true;
}

AppState& DesktopProgram::state() { return parts_->state; }
QtWindowRuntime& DesktopProgram::runtime() { return parts_->runtime; }
MainWindow& DesktopProgram::window() { return *parts_->window; }
MainController& DesktopProgram::controller() { return *parts_->controller; }

}  // namespace lanjing
