// What the results window does, written against the window runtime and the shell: filling the
// list on its own thread, keeping it laid out, and the actions on the listed files. Handlers
// run on the UI thread; the filler talks to the list only through the runtime.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "job/file_entry.h"
#include "platform/shell.h"

namespace lanjing {

struct AppState;
class WindowRuntime;

// Virtual-key codes the list reacts to.
inline constexpr int kKeyDelete = 46;
inline constexpr int kKeyF5 = 116;

// Rows appended per call of the runtime while filling: large enough that 100,000 rows arrive
// in a few seconds, small enough that the window answers between two batches.
inline constexpr std::size_t kResultRowBatch = 2000;

class ResultsController {
public:
    // popupMenu shows the menu "右键菜单" at the mouse pointer.
    ResultsController(AppState& state, WindowRuntime& window, Shell& shell, std::function<void()> popupMenu);
    // Stops and waits for a filler that still runs (without emptying the duplicates).
    ~ResultsController();
    ResultsController(const ResultsController&) = delete;
    ResultsController& operator=(const ResultsController&) = delete;

    // Created: shows "数据库导入中…………" and starts the filler thread.
    void onResultsWindowCreated();
    // The filler: rows, column fit, the count in the status label, a beep.
    void fillResultsList();
    // Appends one row per entry in batches, with phase 8 progress; stops early when the window closes.
    void addResultRows(const FileEntries& entries);
    void fitResultColumns();
    // The window was maximised or restored: the list fills the client area within its margins
    // and the status label is centred below it, inside the client area.
    void onResultsWindowMoved();
    // The window closes: the filler is told to stop and waited for, then duplicates is emptied.
    void onResultsWindowDestroyed();

    void onResultsRightClick();
    // Opening and revealing tell the user when the file is gone or no program could show it.
    void onOpenFile();
    void onOpenLocation();
    void onDeleteToRecycleBin();
    void onResultsKeyDown(int key);
    void refreshResults();

    // Column 2 followed by column 0: the exact bytes of the file's path; "" for no such row.
    std::string rowPath(int row);
    // rowPath of the lowest selected row; "" when none is selected.
    std::string currentRowPath();

    // True while the filler thread has not finished.
    bool filling() const;

private:
    void stopFiller();
    // currentRowPath when its file exists; otherwise tells the user the file is gone and gives "".
    std::string currentExistingPath();
    // action wrapped so that it does nothing once this controller is gone (a shell failure may
    // arrive after the window has closed).
    ShellFailure whileAlive(std::function<void()> action);

    AppState& state_;
    WindowRuntime& window_;
    Shell& shell_;
    std::function<void()> popupMenu_;

    std::thread filler_;
    std::atomic<bool> stopRequested_{false};
    mutable std::mutex fillerMutex_;
    std::condition_variable fillerDoneSignal_;
    bool fillerRunning_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The question asked before files go to the trash; the second line appears when some group
// would keep no copy at all.
std::string trashQuestion(std::size_t fileCount, std::size_t groupsWithoutCopy);
// The status text after a trash: how many files went and how many rows the list still holds.
std::string trashedText(std::size_t trashedCount, int rowsLeft);

}  // namespace lanjing
