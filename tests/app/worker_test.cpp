// The jobs on the real stages: a search from the drive list through to the summary, the
// comparison again from the sorted database, and shutdown while the job is held in each stage.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <thread>

#include "app/startup.h"
#include "app/worker.h"
#include "controller_fixture.h"
#include "finder/verdict_cache.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/drive_fixture.h"

namespace lanjing::testing {
namespace {

using namespace std::chrono_literals;

// Polls until the condition holds; false after the limit.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class WorkerTest : public ControllerTest {
protected:
    WorkerTest() {
        // A folder of the test presented as a drive; sizes in bytes: the combo's "50 MB" is 512.
        fixture.addMount(drive, "ext4", "/dev/sdb1", "8:17");
        window.setComboValues(controls::kSizeCombo, {4096, 2048, 1024, 512, 100});
        a = tree.writeFilled("drive/a.bin", 1000, 'x');
        b = tree.writeFilled("drive/sub/b.bin", 1000, 'x');
        c = tree.writeFilled("drive/sub/deeper/c.bin", 1000, 'y');
        d = tree.writeFilled("drive/d.bin", 600, 'x');
        tree.writeFilled("drive/small.txt", 100, 'x');
        hooks.openResultsWindow = [this] {
            shown = state.duplicates;
            state.duplicates.clear();  // as the results window does when it closes
        };
    }

    MainController& startUp() {
        MainController& controller = makeController();
        EXPECT_TRUE(controller.onMainWindowCreated());
        return controller;
    }
    void tickDrive(MainController& controller) {
        window.setChecked(controls::kDriveList, 0, true);
        controller.rebuildSelection();
    }
    bool jobEnds() {
        return eventually([this] { return !controller->jobRunning(); });
    }

    // A sorted database from an earlier search holding these records.
    void makeSortedDb(const std::vector<std::pair<std::string, std::int64_t>>& records) {
        AppState fields;
        defineFields(fields);
        ASSERT_TRUE(db.create(state.sortedDb(), fields.fieldDefs));
        ASSERT_TRUE(db.open(state.sortedDb()));
        for (const auto& [path, size] : records) ASSERT_TRUE(db.addRecord(path, size));
        db.close();
    }
    // The records of a database, read from the file; the database must not be open.
    std::vector<std::pair<std::string, std::int64_t>> records(const std::string& file) {
        std::vector<std::pair<std::string, std::int64_t>> found;
        if (!db.open(file)) {
            ADD_FAILURE() << "cannot open " << file;
            return found;
        }
        for (std::int64_t i = db.recordCount(); i > 0; --i) {
            found.emplace_back(std::get<std::string>(db.read("文件路径与文件名")), std::get<std::int64_t>(db.read("文件大小")));
            db.skip();
        }
        db.close();
        return found;
    }

    // The window is closed while the job is held; the job ends within the shutdown's wait,
    // takes no step after the held call, signals nothing, and the ini file is written.
    void closeWhileHeld(MainController& controller) {
        ASSERT_TRUE(window.waitUntilHeld()) << "the job never reached the held call";
        const std::size_t mark = window.calls().size();
        controller.onMainWindowDestroyed();
        EXPECT_FALSE(controller.jobRunning());
        // A held control call is recorded when released; a held message box before it waits.
        for (const std::string& call : callsSince(mark))
            EXPECT_EQ(call.rfind(heldPrefix, 0), 0u) << "a step after the held call: " << call;
        EXPECT_LE(callsSince(mark).size(), 1u);
        EXPECT_TRUE(window.feedbackPosts().empty());
        EXPECT_EQ(readIniValue(state.configFile(), "配置", "首次使用"), "否");
    }
    void holdOn(std::string prefix) {
        heldPrefix = prefix;
        window.holdOn(std::move(prefix));
    }

    DriveFixture fixture{tree, "system"};
    std::string drive = tree.makeDir("drive").substr(0, tree.path("drive").size());
    std::string a, b, c, d;
    FileEntries shown;
    std::string heldPrefix;
};

TEST_F(WorkerTest, ASearchRunsToTheSummaryAndTheOpenButtonRepeatsTheComparison) {
    MainController& controller = startUp();
    ASSERT_EQ(state.driveTexts, std::vector<std::string>{drive});
    tickDrive(controller);
    clock.now = 1000;
    controller.onStart();
    clock.now = 3500;
    ASSERT_TRUE(jobEnds());
    EXPECT_EQ(window.feedbackPosts(), std::vector<std::string>{"标签1"});
    EXPECT_EQ(state.sizeThreshold, 512);

    controller.onJobDone();
    EXPECT_EQ(window.caption(controls::kLabel1), "耗时 2 秒 完成！");
    EXPECT_EQ(window.caption(controls::kLabel2), "找到 2 个重复项目。");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ((std::set<std::string>{shown[0].path, shown[1].path}), (std::set<std::string>{a, b}));
    for (const FileEntry& entry : shown) {
        EXPECT_EQ(entry.mark, 2);
        EXPECT_EQ(entry.group, "1");
    }
    // Staged in walk order, sorted largest first.
    const auto staged = records(state.stagingDb());
    EXPECT_EQ(staged.size(), 4u);
    const auto sorted = records(state.sortedDb());
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0].second, 1000);
    EXPECT_EQ(sorted[3], std::make_pair(d, std::int64_t{600}));
    EXPECT_TRUE(state.selectedDrives.empty());

    shown.clear();
    controller.onOpenExisting();
    ASSERT_TRUE(jobEnds());
    EXPECT_EQ(window.feedbackPosts().size(), 2u);
    controller.onJobDone();
    EXPECT_EQ(window.caption(controls::kLabel2), "找到 2 个重复项目。");
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(WorkerTest, BothJobsKeepTheirVerdictsInACacheBesideTheSortedDatabase) {
    // Files last changed in an earlier clock tick than the search are remembered.
    std::this_thread::sleep_for(50ms);
    MainController& controller = startUp();
    tickDrive(controller);
    controller.onStart();
    ASSERT_TRUE(jobEnds());
    controller.onJobDone();
    controller.onOpenExisting();
    ASSERT_TRUE(jobEnds());
    controller.onJobDone();
    EXPECT_EQ(shown.size(), 2u);
    VerdictCache cache(state.dbDir + kVerdictCacheFileName);
    EXPECT_EQ(cache.searchCount(), 2);
    VolumeNames volumes;
    const auto remembered = cache.recall(identifyFile(a, volumes));
    ASSERT_TRUE(remembered);
    EXPECT_TRUE(remembered->paired);
}

TEST_F(WorkerTest, ASearchThatKeepsNoFileLeavesTheDatabasesAsTheyWere) {
    MainController& controller = startUp();
    makeSortedDb({{a, 1000}, {b, 1000}});
    window.setComboSelection(controls::kSizeCombo, 0);  // 4096 bytes: no file is that large
    tickDrive(controller);
    controller.onStart();
    ASSERT_TRUE(jobEnds());
    EXPECT_EQ(window.feedbackPosts().size(), 1u);
    controller.onJobDone();
    EXPECT_EQ(window.caption(controls::kLabel2), "找到 0 个重复项目。");
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(records(state.stagingDb()).empty());
    EXPECT_EQ(records(state.sortedDb()).size(), 2u);
}

TEST_F(WorkerTest, OpeningWithoutASortedDatabaseEndsWithNoDuplicates) {
    MainController& controller = startUp();
    controller.onOpenExisting();
    ASSERT_TRUE(jobEnds());
    controller.onJobDone();
    ASSERT_GE(window.messageBoxes().size(), 2u);  // after the Python notice, the loading's message
    EXPECT_EQ(window.messageBoxes()[1].text, "打开数据库失败？未扫描过磁盘？被占用了？重启软件或电脑试试看。");
    EXPECT_EQ(window.caption(controls::kLabel2), "找到 0 个重复项目。");
}

TEST_F(WorkerTest, ClosingDuringTheWalkStopsTheJobBeforeAnythingIsStored) {
    MainController& controller = startUp();
    tickDrive(controller);
    holdOn("alignment 标签1");
    controller.onStart();
    closeWhileHeld(controller);
    EXPECT_TRUE(records(state.stagingDb()).empty());
    EXPECT_FALSE(pathExists(state.sortedDb()));
}

TEST_F(WorkerTest, ClosingAfterTheSizeFilterStopsTheJobBeforeStaging) {
    MainController& controller = startUp();
    tickDrive(controller);
    holdOn("caption 标签2");
    controller.onStart();
    closeWhileHeld(controller);
    EXPECT_TRUE(records(state.stagingDb()).empty());
    EXPECT_FALSE(pathExists(state.sortedDb()));
}

TEST_F(WorkerTest, ClosingAtTheStagingMessageStopsTheJobBeforeTheSort) {
    tree.writeFile("private-temp/插件_岚镜重复文件搜索.EDB", "not a database");
    MainController& controller = startUp();
    makeSortedDb({{a, 1000}, {b, 1000}});
    tickDrive(controller);
    holdOn("box 打开数据库失败？被占用了？");
    controller.onStart();
    closeWhileHeld(controller);
    EXPECT_EQ(readFile(state.stagingDb()), "not a database");
    EXPECT_EQ(records(state.sortedDb()), (std::vector<std::pair<std::string, std::int64_t>>{{a, 1000}, {b, 1000}}));
}

TEST_F(WorkerTest, ClosingAtTheSortMessageLeavesBothDatabasesClosedAndWhole) {
    MainController& controller = startUp();
    makeSortedDb({{a, 1000}, {b, 1000}});
    // The sorted database held open makes the sort fail with its message.
    ASSERT_TRUE(db.open(state.sortedDb()));
    tickDrive(controller);
    holdOn("box 打开数据库后，排序失败！");
    controller.onStart();
    closeWhileHeld(controller);
    EXPECT_EQ(records(state.stagingDb()).size(), 4u);
    EXPECT_EQ(records(state.sortedDb()), (std::vector<std::pair<std::string, std::int64_t>>{{a, 1000}, {b, 1000}}));
}

TEST_F(WorkerTest, ClosingAtTheLoadingMessageShowsNoFurtherMessage) {
    MainController& controller = startUp();
    holdOn("box 打开数据库失败？未扫描过磁盘？");
    controller.onOpenExisting();
    closeWhileHeld(controller);
    EXPECT_EQ(window.messageBoxes().size(), 2u);  // the Python notice and the held message
}

TEST_F(WorkerTest, ClosingDuringTheComparisonEndsTheInterpreter) {
    const std::string pidFile = tree.path("python.pid");
    const std::string python = tree.writeFile("bin/python3", "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 600\n");
    ASSERT_EQ(::chmod(python.c_str(), 0755), 0);
    hooks.compareJob = [python](AppState& jobState, JobContext& ctx) {
        ctx.python = python;
        runCompareJob(jobState, ctx);
    };
    MainController& controller = startUp();
    makeSortedDb({{a, 1000}, {b, 1000}});
    controller.onOpenExisting();
    ASSERT_TRUE(eventually([&] { return readFile(pidFile).find('\n') != std::string::npos; }));
    EXPECT_EQ(state.progress.phase.load(), kComparingContent);
    const pid_t pid = std::stoi(readFile(pidFile));

    const std::size_t mark = window.calls().size();
    controller.onMainWindowDestroyed();
    EXPECT_FALSE(controller.jobRunning());
    EXPECT_TRUE(callsSince(mark).empty());
    EXPECT_TRUE(window.feedbackPosts().empty());
    EXPECT_TRUE(state.duplicates.empty());
    EXPECT_TRUE(eventually([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 10s)) << "python still runs";
    EXPECT_EQ(records(state.sortedDb()).size(), 2u);
}

}  // namespace
}  // namespace lanjing::testing
