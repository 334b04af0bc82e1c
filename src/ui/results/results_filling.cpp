// Filling the results list: the filler thread, the batched rows with their phase 8 progress,
// and the close that waits for the filler before the duplicates are released.
#include <QCoreApplication>
#include <chrono>
#include <system_error>
#include <vector>

#include "app/app_state.h"
#include "job/control_names.h"
#include "platform/shell.h"
#include "platform/window_runtime.h"
#include "ui/results/result_texts.h"
#include "ui/results/results_controller.h"

namespace lanjing {

ResultsController::ResultsController(AppState& state, WindowRuntime& window, Shell& shell,
                                     std::function<void()> popupMenu)
    : state_(state), window_(window), shell_(shell), popupMenu_(std::move(popupMenu)) {}

ResultsController::~ResultsController() { stopFiller(); }

void ResultsController::onResultsWindowCreated() {
    window_.setCaption(controls::kResultsStatus, "数据库导入中…………");
    if (filler_.joinable()) return;
    stopRequested_ = false;
    {
        std::lock_guard lock(fillerMutex_);
        fillerRunning_ = true;
    }
    try {
        filler_ = std::thread([this] {
            fillResultsList();
            std::lock_guard lock(fillerMutex_);
            fillerRunning_ = false;
            fillerDoneSignal_.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread: the list stays empty, as when the filler cannot be started.
        std::lock_guard lock(fillerMutex_);
        fillerRunning_ = false;
    }
}

void ResultsController::fillResultsList() {
    addResultRows(state_.duplicates);
    if (stopRequested_) return;
    fitResultColumns();
    if (stopRequested_) return;
    window_.setCaption(controls::kResultsStatus,
                       "导入完毕，共有 " + std::to_string(window_.rowCount(controls::kResultsList)) + " 项");
    window_.beep();
}

void ResultsController::addResultRows(const FileEntries& entries) {
    ProgressState& progress = state_.progress;
    progress.phase = kFillingResults;
    progress.progressTotal = static_cast<std::int64_t>(entries.size());
    std::vector<Row> batch;
    batch.reserve(std::min(entries.size(), kResultRowBatch));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        progress.progressIndex = static_cast<std::int64_t>(i + 1);
        const FileEntry& entry = entries[i];
        SplitPath parts = splitPath(entry.path);
        batch.push_back(Row{std::move(parts.name), sizeText(entry.size), std::move(parts.folder), entry.group});
        if (batch.size() == kResultRowBatch || i + 1 == entries.size()) {
            if (stopRequested_) return;
            window_.appendRows(controls::kResultsList, batch);
            batch.clear();
        }
    }
}

bool ResultsController::filling() const {
    std::lock_guard lock(fillerMutex_);
    return fillerRunning_;
}

void ResultsController::stopFiller() {
    stopRequested_ = true;
    if (!filler_.joinable()) return;
    // The filler may be waiting for the UI thread to append its last batch, so the UI thread
    // keeps carrying out posted calls (but no user input) until the filler has finished.
    std::unique_lock lock(fillerMutex_);
    while (fillerRunning_) {
        lock.unlock();
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
        fillerDoneSignal_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !fillerRunning_; });
    }
    lock.unlock();
    filler_.join();
}

void ResultsController::onResultsWindowDestroyed() {
    stopFiller();
    FileEntries().swap(state_.duplicates);
}

}  // namespace lanjing
