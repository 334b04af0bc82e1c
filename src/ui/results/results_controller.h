// What the results window does, written against the window runtime and the shell: filling the
// list on its own thread, keeping it laid out, and the actions on the listed files. Handlers
// run on the UI thread; the filler talks to the list only through the runtime.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "job/file_entry.h"
#include "platform/shell.h"

namespace lanjing {

struct AppState;
struct HelperRow;
class WindowRuntime;

// Columns of the results list: file name, size text, folder, group.
inline constexpr int kNameColumn = 0;
inline constexpr int kFolderColumn = 2;
inline constexpr int kGroupColumn = 3;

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

    // The selection helpers of the menu. Each replaces the selection and acts on the rows
    // present, also while the filler is still appending. Rows whose file is gone are neither
    // kept nor selected by the keep-one helpers and by keepClickedSelectRest.
    void selectAllButFirst();
    void selectAllButNewest();
    void selectAllButOldest();
    void selectAllButShortestPath();
    void keepClickedSelectRest();
    void selectClickedFolder();
    void clearSelection();
    // The row under the mouse when the menu was asked for (-1: none); the two helpers of the
    // clicked row fall back to the lowest selected row.
    void setClickedRow(int row);
    // The selection changed: "已选中 N 个文件，共 X" in the status label.
    void onSelectionChanged();
    // The full paths of the selected rows, in list order.
    std::vector<std::string> selectedPaths();
    // Writes the list (every row present, in list order) to path as CSV or JSON; on failure the
    // user is told the cause and the target stays as it was.
    enum class ExportFormat { Csv, Json };
    bool exportList(const std::string& path, ExportFormat format);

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
    // The rows present, with the files' existence and modification times read when withFiles.
    std::vector<HelperRow> helperRows(bool withFiles);
    void selectKeepingOne(bool (*better)(const HelperRow&, const HelperRow&));
    int clickedOrCurrentRow();
    // The byte size of each group, from the duplicates (all files of a group have one size).
    const std::unordered_map<std::string, std::int64_t>& groupSizes();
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
    int clickedRow_ = -1;
    std::unordered_map<std::string, std::int64_t> groupSizes_;
};

// The question asked before files go to the trash; the second line appears when some group
// would keep no copy at all.
std::string trashQuestion(std::size_t fileCount, std::size_t groupsWithoutCopy);
// The status text after a trash: how many files went and how many rows the list still holds.
std::string trashedText(std::size_t trashedCount, int rowsLeft);

}  // namespace lanjing
