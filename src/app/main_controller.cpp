// Start-up, job control and shutdown of the main window. Handlers run on the UI thread; each job
// runs on a worker thread with its own stop request and its own folder in the private temporary
// directory. The shutdown raises the stop request and waits a bounded time before the window
// goes; the state, the databases and the window runtime outlive the worker in any case, since
// the controller joins it before it is destroyed.
#include "app/main_controller.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/completion_sound.h"
#include "app/folder_items.h"
#include "job/control_names.h"
#include "app/startup.h"
#include "app/worker.h"
#include "platform/folder_lock.h"
#include "platform/data_folder.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/sqlite_record_database.h"

namespace lanjing {

namespace {

constexpr const char* kFolderFailed = "创建文件夹失败？？？软件不能正常使用。";
constexpr const char* kDatabaseFailed = "创建数据库失败，软件不能正常使用！";
constexpr const char* kPythonNotice =
    "软件使用中需要名为 Python 编程语言的支持，请确定你有安装它！\r\n安装包在程序目录下，文件名为 python-3.4.0.msi";
constexpr const char* kPythonNoticeTitle = "提示！";
constexpr const char* kNoDriveSelected = "未选择磁盘！";
constexpr const char* kThreadFailed = "无法启动后台任务，请稍后再试。";
constexpr const char* kAlreadyRunning = "岚镜已经在运行，同一个数据库文件夹只能由一个岚镜使用。";
constexpr const char* kConfigSection = "配置";
constexpr const char* kFirstUseKey = "首次使用";
constexpr const char* kFirstUseOver = "否";
constexpr int kSizeComboDefault = 3;  // "50 MB"
constexpr int kTimerPeriod = 300;

// The controls that could start a second job, disabled while one runs, in this order.
constexpr const char* kJobControls[] = {controls::kSelectAll, controls::kSelectNone, controls::kStart,
                                        controls::kOpenDatabase, controls::kSizeCombo, controls::kDriveList};

// Whether a job is still running; shared with the job's thread, which marks its end as its last
// step (a job started through the startThread hook is not joined, only awaited here).
struct JobTracker {
    std::mutex mutex;
    std::condition_variable ended;
    bool active = false;
};

}  // namespace

struct MainController::Impl {
    Impl(AppState& state, WindowRuntime& window, RecordDatabase& db, const DriveSource& drives, TickClock& clock,
         ControllerHooks hooks)
        : state(state), window(window), db(db), drives(drives), clock(clock), hooks(std::move(hooks)) {
        if (!this->hooks.scanJob) this->hooks.scanJob = runScanJob;
        if (!this->hooks.compareJob) this->hooks.compareJob = runCompareJob;
        if (!this->hooks.tempDirectory) this->hooks.tempDirectory = privateTempDirectory;
    }

    AppState& state;
    WindowRuntime& window;
    RecordDatabase& db;
    const DriveSource& drives;
    TickClock& clock;
    ControllerHooks hooks;

    std::shared_ptr<JobTracker> tracker = std::make_shared<JobTracker>();
    std::stop_source stopSource;  // of the last job started
    std::thread workerThread;     // used when no startThread hook is given
    bool shuttingDown = false;
    FolderLock dbLock;  // one instance per database folder, held until the controller goes

    bool startThread(std::function<void()> routine) {
        if (hooks.startThread) return hooks.startThread(std::move(routine));
        // The previous job has posted its completion signal; its thread is ending or has ended.
        if (workerThread.joinable()) workerThread.join();
        try {
            workerThread = std::thread(std::move(routine));
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    bool startJob(const std::function<void(AppState&, JobContext&)>& job) {
        if (!job) return false;
        stopSource = std::stop_source();
        // Each job writes its script and result into a folder of its own; the last job's folder
        // stays until the next job starts, so that it can still be looked at.
        removeFolderTree(state.jobDir);
        state.jobDir = makeJobFolder(state.tempDir);
        {
            std::lock_guard lock(tracker->mutex);
            tracker->active = true;
        }
        // Taken on the UI thread, which alone changes the exclusions.
        auto routine = [this, job, tracker = tracker, stop = stopSource.get_token(), excluded = state.excludedTexts] {
            JobContext ctx{state.progress, window, db, stop, state.sizeThreshold, state.jobDir};
            ctx.excludedFolders = excluded;
            job(state, ctx);
            std::lock_guard lock(tracker->mutex);
            tracker->active = false;
            tracker->ended.notify_all();
        };
        if (startThread(std::move(routine))) return true;
        std::lock_guard lock(tracker->mutex);
        tracker->active = false;
        return false;
    }

    // Shows the folders and exclusions of the configuration file below the drives, none ticked.
    void restoreFolderItems() {
        loadFolderLists(state);
        for (const std::string& folder : state.folderTexts)
            window.checkListAppend(controls::kDriveList, folderItemText(folder));
        for (const std::string& excluded : state.excludedTexts) {
            window.checkListAppend(controls::kDriveList, exclusionItemText(excluded));
            window.setTickable(controls::kDriveList, window.checkListCount(controls::kDriveList) - 1, false);
        }
    }

    // True when no job runs any more; waits at most for the given time.
    bool waitForJob(std::chrono::milliseconds limit) {
        std::unique_lock lock(tracker->mutex);
        return tracker->ended.wait_for(lock, limit, [&] { return !tracker->active; });
    }

    // Asks a running job to stop and waits for it to end: at most the given time, or for as
    // long as it takes. True when no job runs any more (its thread is then joined).
    bool stopJob(std::optional<std::chrono::milliseconds> limit) {
        stopSource.request_stop();
        if (limit) {
            if (!waitForJob(*limit)) return false;
        } else {
            std::unique_lock lock(tracker->mutex);
            tracker->ended.wait(lock, [&] { return !tracker->active; });
        }
        if (workerThread.joinable()) workerThread.join();
        return true;
    }

    // What only an ended job allows: the databases closed and the job's folder removed.
    void afterJob() {
        db.closeAll();
        removeFolderTree(state.jobDir);
        state.jobDir.clear();
    }
};

MainController::MainController(AppState& state, WindowRuntime& window, RecordDatabase& db, const DriveSource& drives,
                               TickClock& clock, ControllerHooks hooks)
    : impl_(std::make_unique<Impl>(state, window, db, drives, clock, std::move(hooks))) {}

MainController::~MainController() {
    // Whatever the shutdown's bounded wait decided, nothing the job uses goes before it has ended.
    if (jobRunning()) {
        impl_->stopSource.request_stop();
        impl_->window.shutdown();
    }
    impl_->stopJob(std::nullopt);
    impl_->afterJob();
}

bool MainController::onMainWindowCreated() {
    AppState& state = impl_->state;
    WindowRuntime& window = impl_->window;

    std::vector<std::string> items;
    listDriveItems(items, state.driveTexts, impl_->drives);
    for (const std::string& item : items) window.checkListAppend(controls::kDriveList, item);
    window.setComboSelection(controls::kSizeCombo, kSizeComboDefault);

    state.dbFileName = kDbFileName;
    const std::optional<std::string> dataDir = dataFolder(state.programDir);
    if (dataDir) state.dataDir = *dataDir;
    // Without a private temporary directory tempDir stays empty: the staging database then
    // uses the data folder, and no comparison script is ever written.
    state.tempDir = impl_->hooks.tempDirectory();
    state.dbDir = state.dataDir + kDbFolderName;
    if (!dataDir || !ensureDirectory(state.dbDir)) {
        window.messageBox(kFolderFailed, kBoxOk);
        return false;
    }
    // A second instance on the same database folder leaves everything to the first one.
    if (!impl_->dbLock.lock(state.dbDir)) {
        window.messageBox(kAlreadyRunning, kBoxOk);
        return false;
    }
    // A sort cut short by a crash left its new file beside the sorted database.
    removeSortLeftovers(state.sortedDb());
    defineFields(state);
    if (pathExists(state.sortedDb())) window.setDisabled(controls::kOpenDatabase, false);
    if (!ensureDatabase(state.stagingDb(), state.fieldDefs, impl_->db)) {
        window.messageBox(kDatabaseFailed, kBoxOk);
        return false;
    }
    impl_->restoreFolderItems();
    if (readIniValue(state.configFile(), kConfigSection, kFirstUseKey).empty()) {
        if (window.messageBox(kPythonNotice, kBoxOkCancel, kPythonNoticeTitle) != kBoxAnswerOk) return false;
    }
    return true;
}

void MainController::onMainWindowDestroyed() {
    impl_->shuttingDown = true;
    impl_->stopSource.request_stop();
    // Releases a job waiting on the UI thread (a control call or a message box).
    impl_->window.shutdown();
    // The bounded wait only decides when the window goes; a job that has not ended by then is
    // joined, and the databases closed, when the controller is destroyed.
    if (impl_->stopJob(impl_->hooks.shutdownWait)) impl_->afterJob();
    writeIniValue(impl_->state.configFile(), kConfigSection, kFirstUseKey, kFirstUseOver);
}

void MainController::rebuildSelection() {
    AppState& state = impl_->state;
    state.selectedDrives.clear();
    const int count = impl_->window.checkListCount(controls::kDriveList);
    for (int i = 0; i < count; ++i) {
        if (!impl_->window.isChecked(controls::kDriveList, i)) continue;
        // The paths come from the lists kept beside the items: a path may hold any character.
        switch (state.itemKind(i)) {
        case DriveListItem::kDrive: state.selectedDrives.push_back(state.driveTexts[i]); break;
        case DriveListItem::kFolder: state.selectedDrives.push_back(state.folderTexts[i - state.firstFolderItem()]); break;
        default: break;  // exclusions are never searched
        }
    }
}

void MainController::onSelectAll() {
    const int count = impl_->window.checkListCount(controls::kDriveList);
    for (int i = 0; i < count; ++i)
        if (impl_->state.itemKind(i) != DriveListItem::kExclusion) impl_->window.setChecked(controls::kDriveList, i, true);
    rebuildSelection();
}

void MainController::onSelectNone() {
    const int count = impl_->window.checkListCount(controls::kDriveList);
    for (int i = 0; i < count; ++i)
        if (impl_->state.itemKind(i) != DriveListItem::kExclusion) impl_->window.setChecked(controls::kDriveList, i, false);
    rebuildSelection();
}

void MainController::onAddFolder(const std::string& path) {
    AppState& state = impl_->state;
    WindowRuntime& window = impl_->window;
    const std::string folder = plainFolderPath(path);
    if (folder.empty()) return;
    const auto listed = std::find(state.folderTexts.begin(), state.folderTexts.end(), folder);
    const int item = state.firstFolderItem() + static_cast<int>(listed - state.folderTexts.begin());
    if (listed == state.folderTexts.end()) {
        window.checkListInsert(controls::kDriveList, item, folderItemText(folder));
        state.folderTexts.push_back(folder);
        saveFolderLists(state);
    }
    window.setChecked(controls::kDriveList, item, true);
    rebuildSelection();
}

void MainController::onExcludeFolder(const std::string& path) {
    AppState& state = impl_->state;
    WindowRuntime& window = impl_->window;
    const std::string folder = plainFolderPath(path);
    if (folder.empty() || std::find(state.excludedTexts.begin(), state.excludedTexts.end(), folder) != state.excludedTexts.end())
        return;
    const int item = state.firstExclusionItem() + static_cast<int>(state.excludedTexts.size());
    window.checkListInsert(controls::kDriveList, item, exclusionItemText(folder));
    window.setTickable(controls::kDriveList, item, false);
    state.excludedTexts.push_back(folder);
    saveFolderLists(state);
}

void MainController::onRemoveItem(int item) {
    AppState& state = impl_->state;
    switch (state.itemKind(item)) {
    case DriveListItem::kFolder: state.folderTexts.erase(state.folderTexts.begin() + (item - state.firstFolderItem())); break;
    case DriveListItem::kExclusion:
        state.excludedTexts.erase(state.excludedTexts.begin() + (item - state.firstExclusionItem()));
        break;
    default: return;  // drives stay
    }
    impl_->window.checkListRemove(controls::kDriveList, item);
    saveFolderLists(state);
    rebuildSelection();
}

void MainController::onStart() {
    AppState& state = impl_->state;
    WindowRuntime& window = impl_->window;
    if (state.selectedDrives.empty()) {
        window.messageBox(kNoDriveSelected, kBoxOk);
        return;
    }
    const int index = window.comboSelection(controls::kSizeCombo);
    state.sizeThreshold = window.comboItemValue(controls::kSizeCombo, index);
    setBusy(true);
    state.startTicks = impl_->clock.ticks();
    if (!impl_->startJob(impl_->hooks.scanJob)) {
        setBusy(false);
        window.messageBox(kThreadFailed, kBoxOk);
    }
}

void MainController::onOpenExisting() {
    AppState& state = impl_->state;
    WindowRuntime& window = impl_->window;
    setBusy(true);
    state.startTicks = impl_->clock.ticks();
    if (!impl_->startJob(impl_->hooks.compareJob)) {
        setBusy(false);
        window.messageBox(kThreadFailed, kBoxOk);
        return;
    }
    window.setTimerPeriod(controls::kTimer, kTimerPeriod);
}

void MainController::onJobDone() {
    // A completion signal still queued when the window closes belongs to no visible job.
    if (impl_->shuttingDown) return;
    AppState& state = impl_->state;
    WindowRuntime& window = impl_->window;
    setBusy(false);
    window.setCaption(controls::kLabel1,
                      "耗时 " + elapsedSecondsText(state.startTicks, impl_->clock.ticks()) + " 完成！");
    window.setCaption(controls::kLabel2, "找到 " + std::to_string(state.duplicates.size()) + " 个重复项目。");
    window.playWave(completionSound());
    if (!state.duplicates.empty() && impl_->hooks.openResultsWindow) impl_->hooks.openResultsWindow();
}

void MainController::setBusy(bool busy) {
    WindowRuntime& window = impl_->window;
    if (busy) {
        window.setCaption(controls::kStart, "搜索中……");
        window.setCaption(controls::kLabel1, std::string());
        window.setCaption(controls::kLabel2, std::string());
        window.setTimerPeriod(controls::kTimer, kTimerPeriod);
        window.setAlignment(controls::kLabel2, 0);
    } else {
        window.setCaption(controls::kStart, "重新开始");
        window.setTimerPeriod(controls::kTimer, 0);
        onSelectNone();
        window.setAlignment(controls::kLabel2, 1);
    }
    for (const char* control : kJobControls) window.setDisabled(control, busy);
}

bool MainController::jobRunning() const {
    std::lock_guard lock(impl_->tracker->mutex);
    return impl_->tracker->active;
}

std::string elapsedSecondsText(std::uint32_t start, std::uint32_t now) {
    const std::uint32_t milliseconds = now - start;  // unsigned: modulo 2^32
    return std::to_string(milliseconds / 1000) + " 秒";
}

}  // namespace lanjing
