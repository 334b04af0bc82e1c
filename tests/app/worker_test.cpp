// The jobs on the real stages: a search from the drive list through to the summary, the
// comparison again from the sorted database, and shutdown while the job is held in each stage.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "app/startup.h"
#include "app/worker.h"
#include "controller_fixture.h"
#include "finder/verdict_cache.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "scanner/staging.h"
#include "support/drive_fixture.h"
#include "support/other_process.h"
#include "support/private_mounts.h"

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
    // Staged in the job's own folder, in walk order; sorted largest first.
    EXPECT_EQ(state.stagingDb(), state.jobDir + "插件_岚镜重复文件搜索.EDB");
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
    EXPECT_FALSE(pathExists(state.stagingDb()));  // the job staged nothing, not even an empty file
    EXPECT_TRUE(records(state.tempDir + state.dbFileName).empty());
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
    // Something that is no database where the job's staging database goes.
    hooks.scanJob = [this](AppState& jobState, JobContext& ctx) {
        tree.writeFile(jobState.jobDir.substr(tree.root().size()) + jobState.dbFileName, "not a database");
        runScanJob(jobState, ctx);
    };
    MainController& controller = startUp();
    makeSortedDb({{a, 1000}, {b, 1000}});
    tickDrive(controller);
    holdOn("box 打开数据库失败？被占用了？");
    controller.onStart();
    ASSERT_TRUE(window.waitUntilHeld());
    EXPECT_EQ(readFile(state.stagingDb()), "not a database");
    closeWhileHeld(controller);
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
    ASSERT_TRUE(window.waitUntilHeld());
    EXPECT_EQ(records(state.stagingDb()).size(), 4u);
    closeWhileHeld(controller);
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

// Another instance of the program in a child process, on a program folder of its own but the
// same private temporary directory: it compares x and y and reports its job's folder once the
// job has ended; released, it ends as the program does, through its controller.
std::unique_ptr<OtherProcess> startOtherInstance(const TempTree& tree, const std::string& programDir,
                                                 const std::string& x, const std::string& y) {
    return std::make_unique<OtherProcess>([&](const OtherProcess::Report& report) {
        ProgramInstance other(programDir, tree.path("system"), tree.makeDir("private-temp"));
        MainController& controller = other.makeController();
        SqliteRecordDatabase& db = other.db;
        if (controller.onMainWindowCreated() && db.create(other.state.sortedDb(), other.state.fieldDefs) &&
            db.open(other.state.sortedDb()) && db.addRecord(x, 1000) && db.addRecord(y, 1000) && db.close()) {
            controller.onOpenExisting();
            while (controller.jobRunning()) std::this_thread::sleep_for(5ms);
        }
        report(other.state.jobDir);
    });
}

TEST_F(WorkerTest, EachJobWritesItsScriptAndResultInAFolderOfItsOwn) {
    // The other instance compares two files of one size whose last bytes differ.
    const std::string y1 = tree.writeFile("other/y1", std::string(999, 'y') + "1");
    const std::string y2 = tree.writeFile("other/y2", std::string(999, 'y') + "2");
    const std::string otherProgram = tree.makeDir("other-program");
    const auto otherInstance = startOtherInstance(tree, otherProgram.substr(0, otherProgram.size() - 1), y1, y2);
    OtherProcess& other = *otherInstance;
    const std::string otherJob = other.line();
    ASSERT_FALSE(otherJob.empty()) << "the other instance ran no comparison";

    MainController& controller = startUp();
    makeSortedDb({{a, 1000}, {b, 1000}});
    controller.onOpenExisting();
    ASSERT_TRUE(jobEnds());
    const std::string first = state.jobDir;
    EXPECT_EQ(first.rfind(state.tempDir, 0), 0u);
    EXPECT_EQ(otherJob.rfind(state.tempDir, 0), 0u);
    EXPECT_NE(first, otherJob);
    // Each result is its own job's answer, and stays to be looked at until the next job.
    EXPECT_EQ(readFile(first + "2014.txt"), "1");
    EXPECT_EQ(readFile(otherJob + "2014.txt"), "0");
    EXPECT_TRUE(pathExists(first + "2014.py"));
    EXPECT_FALSE(pathExists(state.tempDir + "2014.py"));

    // b written anew (same content): the verdict cache cannot answer for it, so the second job
    // runs the script too.
    tree.writeFilled("drive/sub/b.bin", 1000, 'x');
    controller.onOpenExisting();
    ASSERT_TRUE(jobEnds());
    EXPECT_FALSE(pathExists(first));
    EXPECT_EQ(readFile(state.jobDir + "2014.txt"), "1");
    EXPECT_EQ(readFile(otherJob + "2014.txt"), "0");

    // Each instance removes its own folder when it ends.
    const std::string second = state.jobDir;
    EXPECT_TRUE(other.release());
    EXPECT_FALSE(pathExists(otherJob));
    EXPECT_TRUE(pathExists(second));
    controller.onMainWindowDestroyed();
    EXPECT_FALSE(pathExists(second));
}

TEST_F(WorkerTest, WithoutAPrivateFolderTheComparisonIsNotRunAndTheMessageSaysWhy) {
    hooks.tempDirectory = [] { return std::string(); };
    MainController& controller = startUp();
    makeSortedDb({{a, 1000}, {b, 1000}});
    controller.onOpenExisting();
    ASSERT_TRUE(jobEnds());
    ASSERT_EQ(window.messageBoxes().size(), 2u);  // after the Python notice
    EXPECT_EQ(window.messageBoxes()[1].text,
              "用 Python 比较文件内容失败：没有可用的私有临时文件夹。这些文件一律按不重复处理。");
    controller.onJobDone();
    EXPECT_EQ(window.caption(controls::kLabel2), "找到 0 个重复项目。");
    EXPECT_TRUE(state.jobDir.empty());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.root())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name != "2014.py" && name != "2014.txt") << entry.path();
    }
}

// Fills the filesystem of the folder until no byte more fits.
void fillUp(const std::string& folder) {
    const int fd = ::open((folder + "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    ::close(fd);
}

struct FullDiskCase {
    const char* name;
    const char* mountedFolder;  // below the test's folder: which database lands on the full disk
    const char* before;         // the message's text before the reason and after it
    const char* after;
};

class FullDiskTest : public WorkerTest, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDiskTest, StopsTheSearchWithTheReasonAndShowsNothingOld) {
    if (!enterPrivateMountNamespace()) GTEST_SKIP() << "cannot make a private mount namespace";
    const std::string disk = tree.makeDir(GetParam().mountedFolder);
    ASSERT_TRUE(mountTmpfs(disk, "size=256k"));
    const MountGuard unmount(disk);
    MainController& controller = startUp();
    // The sorted database of an earlier search, whose pair would be shown again if it were compared.
    const std::string e = tree.writeFilled("drive/old/e.bin", 700, 'e');
    const std::string f = tree.writeFilled("drive/old/f.bin", 700, 'e');
    makeSortedDb({{e, 700}, {f, 700}});
    const std::string before = readFile(state.sortedDb());
    fillUp(disk);

    tickDrive(controller);
    controller.onStart();
    ASSERT_TRUE(jobEnds());
    ASSERT_EQ(window.messageBoxes().size(), 2u);  // after the Python notice
    EXPECT_EQ(window.messageBoxes()[1].text,
              std::string(GetParam().before) + std::strerror(ENOSPC) + GetParam().after);
    // The job ended without a comparison, and the earlier search stays as it was.
    EXPECT_EQ(window.feedbackPosts().size(), 1u);
    EXPECT_TRUE(state.duplicates.empty());
    EXPECT_EQ(state.jobDir.empty() ? std::string() : readFile(state.jobDir + "2014.py"), "");
    controller.onJobDone();
    EXPECT_EQ(window.caption(controls::kLabel2), "找到 0 个重复项目。");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(readFile(state.sortedDb()), before);
    for (const auto& entry : std::filesystem::directory_iterator(state.dbDir))
        EXPECT_NE(entry.path().filename().string().rfind(".插件_岚镜重复文件搜索.EDB.", 0), 0u) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    WhereTheDiskIsFull, FullDiskTest,
    ::testing::Values(FullDiskCase{"Staging", "private-temp", "写入数据库失败：", "。本次搜索已停止。"},
                      FullDiskCase{"Sort", "program/插件_数据库", "打开数据库后，排序失败！\n原因：", ""}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.name); });

TEST_F(WorkerTest, APathOf4000BytesIsFoundAsADuplicate) {
    // Nested folders of 200-byte names down to a file whose whole path is 4000 bytes.
    std::string relative = "drive/";
    const std::size_t rootBytes = tree.root().size();
    int level = 0;
    while (rootBytes + relative.size() + 201 + 10 < 4000)
        relative += std::string(200, static_cast<char>('a' + level++ % 26)) + "/";
    relative += std::string(4000 - rootBytes - relative.size(), 'z');
    const std::string deep = tree.writeFilled(relative, 1000, 'x');
    ASSERT_EQ(deep.size(), 4000u);
    ASSERT_EQ(readFile(deep), std::string(1000, 'x'));

    MainController& controller = startUp();
    tickDrive(controller);
    controller.onStart();
    ASSERT_TRUE(jobEnds());
    controller.onJobDone();
    ASSERT_EQ(window.messageBoxes().size(), 1u);  // the Python notice only
    EXPECT_EQ(window.caption(controls::kLabel2), "找到 3 个重复项目。");
    std::set<std::string> paths;
    for (const FileEntry& entry : shown) paths.insert(entry.path);
    EXPECT_EQ(paths, (std::set<std::string>{a, b, deep}));
}

// Names of the new files that a sort writes beside the sorted database.
std::vector<std::string> sortFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".插件_岚镜重复文件搜索.EDB.", 0) == 0) found.push_back(name);
    }
    return found;
}

TEST_F(WorkerTest, ClosingWhileTheSortCopiesJoinsTheJobBeforeAnythingGoes) {
    // The window goes at once; the job must still have ended before the state and the store go.
    hooks.shutdownWait = 0ms;
    hooks.compareJob = [](AppState& jobState, JobContext& ctx) {
        sortStaging(jobState.tempDir + jobState.dbFileName, jobState.fieldNames.at(1), jobState.sortedDb(), ctx);
        // What the job does after its sort: it uses the state and the store.
        jobState.duplicates.clear();
        ctx.db.closeAll();
    };
    MainController& controller = startUp();
    makeSortedDb({{a, 1000}, {b, 1000}});
    const std::string before = readFile(state.sortedDb());
    ASSERT_TRUE(db.open(state.stagingDb()));
    for (int i = 0; i < 300000; ++i) ASSERT_TRUE(db.addRecord("/staged/" + std::string(60, 's') + std::to_string(i), i));
    ASSERT_TRUE(db.close());

    controller.onOpenExisting();
    ASSERT_TRUE(eventually([&] { return !sortFilesIn(state.dbDir).empty() || !controller.jobRunning(); }));
    controller.onMainWindowDestroyed();
    this->controller.reset();  // as the program's parts go down, the controller first
    // The stopped sort left the sorted database of the earlier search, and nothing beside it.
    EXPECT_EQ(readFile(state.sortedDb()), before);
    EXPECT_TRUE(sortFilesIn(state.dbDir).empty());
    EXPECT_TRUE(window.feedbackPosts().empty());
}

}  // namespace
}  // namespace lanjing::testing
