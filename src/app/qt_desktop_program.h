// The desktop program put together: shared state, record store, drives, clock, window runtime,
// shell, main window and main controller, wired the way the program runs them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "job/job_context.h"

namespace lanjing {

class MainController;
class MainWindow;
class QtWindowRuntime;

struct DesktopSetup {
    std::string programDir;        // where the database folder and the ini file live; "" for the executable's folder
    std::string systemRoot = "/";  // where the mount table is read (a fixture folder presents any folder as a drive)
    // The new-search job; empty for runScanJob. The screenshot tool wraps it.
    std::function<void(AppState&, JobContext&)> scanJob;
};

class DesktopProgram {
public:
    // Needs the QApplication.
    explicit DesktopProgram(DesktopSetup setup = {});
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    // Runs the start-up steps and shows the main window. False when the process must end now
    // with exit code 0 (a start-up failure was shown, or the Python notice was cancelled).
    bool start();

    AppState& state();
    QtWindowRuntime& runtime();
    MainWindow& window();
    MainController& controller();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace lanjing
