// Start-up, job control and shutdown of the main window, written against the window runtime so
// that it runs the same with Qt widgets and with the recording window of the tests. Every
// handler runs on the UI thread; jobs run on one worker thread at a time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "job/job_context.h"
#include "platform/drives.h"
#include "platform/record_database.h"
#include "platform/tick_clock.h"
#include "platform/window_runtime.h"

namespace lanjing {

struct ControllerHooks {
    // The two jobs; by default runScanJob and runCompareJob of the worker.
    std::function<void(AppState&, JobContext&)> scanJob;
    std::function<void(AppState&, JobContext&)> compareJob;
    // Opens the results window modally and returns when it has closed.
    std::function<void()> openResultsWindow;
    // Starts a thread running the routine; false when it could not be started (tests make it fail).
    std::function<bool(std::function<void()>)> startThread;
    // The private temporary directory ("" when none is usable); by default privateTempDirectory.
    std::function<std::string()> tempDirectory;
    // How long the shutdown waits for a stopped job to end before the window goes.
    std::chrono::milliseconds shutdownWait{10000};
};

class MainController {
public:
    MainController(AppState& state, WindowRuntime& window, RecordDatabase& db, const DriveSource& drives,
                   TickClock& clock, ControllerHooks hooks);
    ~MainController();
    MainController(const MainController&) = delete;
    MainController& operator=(const MainController&) = delete;

    // Runs the start-up steps. False means the process must end now with exit code 0 (a
    // message has been shown, or the user cancelled the Python notice).
    bool onMainWindowCreated();
    // Asks a running job to stop and waits for it at most shutdownWait, records that the first
    // use is over and, when the job has ended, closes every database and removes the job's
    // folder. A job still running then is joined (and the rest done) when the controller is
    // destroyed: the caller lets the window go and then destroys the controller before
    // anything the job uses.
    void onMainWindowDestroyed();

    void rebuildSelection();
    void onSelectAll();
    void onSelectNone();
    // The items below the drives. An added folder comes ticked below the other folders (one
    // already listed is ticked again); an exclusion comes once, at the end, not tickable. Both
    // lists are written to the configuration file at every change.
    void onAddFolder(const std::string& path);
    void onExcludeFolder(const std::string& path);
    // Removes a folder or exclusion item; drive items stay.
    void onRemoveItem(int item);
    void onStart();
    void onOpenExisting();
    void onJobDone();  // the completion signal, taken from the UI thread's queue
    void setBusy(bool busy);

    bool jobRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "N 秒": whole seconds since start, the tick count taken modulo 2^32.
std::string elapsedSecondsText(std::uint32_t start, std::uint32_t now);

}  // namespace lanjing
