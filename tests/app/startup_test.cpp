// Start-up and shutdown: the drive list, the paths, the database folder and staging database,
// the Python notice and the configuration file written at shutdown.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/startup.h"
#include "controller_fixture.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/drive_fixture.h"
#include "support/other_process.h"
#include "support/read_only_folder.h"
#include "support/scoped_env.h"

namespace lanjing::testing {
namespace {

const std::string kNotice =
    "软件使用中需要名为 Python 编程语言的支持，请确定你有安装它！\r\n安装包在程序目录下，文件名为 python-3.4.0.msi";
const std::string kFolderFailed = "创建文件夹失败？？？软件不能正常使用。";
const std::string kDatabaseFailed = "创建数据库失败，软件不能正常使用！";
const std::string kAlreadyRunning = "岚镜已经在运行，同一个数据库文件夹只能由一个岚镜使用。";

class StartupTest : public ControllerTest {
protected:
    StartupTest() {
        // Two fixed disks, one labelled, and a pseudo filesystem; a mount point holds a space.
        DriveFixture fixture(tree, "system");
        fixture.setDisk("sda", false, {"sda1", "sda2"});
        fixture.addMount("/", "ext4", "/dev/sda1", "8:1");
        fixture.addMount("/proc", "proc", "proc", "0:5");
        fixture.addMount("/data disk", "ext4", "/dev/sda2", "8:2");
        fixture.addLabel("数据", "sda2");
    }

    std::string configFile() const { return state.programDir + "/岚镜重复文件-配置.ini"; }
    std::string dbDir() const { return state.programDir + "/插件_数据库/"; }
    std::string stagingDb() const { return tree.path("private-temp/插件_岚镜重复文件搜索.EDB"); }
    std::string sortedDb() const { return dbDir() + "插件_岚镜重复文件搜索.EDB"; }

    // A fresh controller for the next run of the program on the same folder.
    MainController& restart() {
        controller.reset();
        state.driveTexts.clear();
        state.fieldNames = {std::string(), std::string()};
        state.fieldDefs.clear();
        state.tempDir.clear();
        state.dbDir.clear();
        state.dbFileName.clear();
        return makeController();
    }
};

TEST_F(StartupTest, FirstStartMakesFoldersAndDatabaseAndShowsTheNoticeUntilAShutdown) {
    MainController& controller = makeController();
    ASSERT_TRUE(controller.onMainWindowCreated());

    EXPECT_EQ(window.calls(), (std::vector<std::string>{"append 选择列表框_磁盘 / 本地磁盘",
                                                        "append 选择列表框_磁盘 /data disk 数据",
                                                        "combo 组合框磁盘 3", "box " + kNotice}));
    EXPECT_EQ(state.driveTexts, (std::vector<std::string>{"/", "/data disk"}));
    const MessageBoxCall notice = window.messageBoxes().back();
    EXPECT_EQ(notice.kind, kBoxOkCancel);
    EXPECT_EQ(notice.title, "提示！");

    EXPECT_EQ(state.dbFileName, "插件_岚镜重复文件搜索.EDB");
    EXPECT_EQ(state.tempDir, tree.path("private-temp/"));
    EXPECT_EQ(state.dbDir, dbDir());
    EXPECT_EQ(state.fieldNames, (std::vector<std::string>{"文件路径与文件名", "文件大小"}));
    ASSERT_EQ(state.fieldDefs.size(), 2u);
    EXPECT_EQ(state.fieldDefs[0].type, kFieldTypeText);
    EXPECT_EQ(state.fieldDefs[1].type, kFieldTypeInt64);
    struct stat info {};
    ASSERT_EQ(::stat(dbDir().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The staging database is a real, empty database with the two fields.
    ASSERT_TRUE(db.open(stagingDb()));
    EXPECT_EQ(db.fieldName(1), "文件路径与文件名");
    EXPECT_EQ(db.fieldName(2), "文件大小");
    EXPECT_EQ(db.recordCount(), 0);
    db.close();
    EXPECT_FALSE(pathExists(sortedDb()));
    EXPECT_FALSE(pathExists(configFile()));

    controller.onMainWindowDestroyed();
    EXPECT_EQ(readIniValue(configFile(), "配置", "首次使用"), "否");
    EXPECT_NE(readFile(configFile()).find("首次使用=否"), std::string::npos);

    const std::size_t boxes = window.messageBoxes().size();
    ASSERT_TRUE(restart().onMainWindowCreated());
    EXPECT_EQ(window.messageBoxes().size(), boxes);
}

TEST_F(StartupTest, CancelOnTheNoticeEndsStartUpAndWritesNothing) {
    window.answerNextBox(kBoxAnswerCancel);
    EXPECT_FALSE(makeController().onMainWindowCreated());
    EXPECT_FALSE(pathExists(configFile()));

    // The next start asks again.
    ASSERT_TRUE(restart().onMainWindowCreated());
    ASSERT_EQ(window.messageBoxes().size(), 2u);
    EXPECT_EQ(window.messageBoxes()[1].text, kNotice);
}

TEST_F(StartupTest, AnyOtherValueOfTheKeyMeansTheFirstUseIsOver) {
    ASSERT_TRUE(writeIniValue(configFile(), "配置", "首次使用", "是"));
    ASSERT_TRUE(makeController().onMainWindowCreated());
    EXPECT_TRUE(window.messageBoxes().empty());
}

TEST_F(StartupTest, OpenButtonIsEnabledOnlyWhenTheSortedDatabaseExists) {
    ASSERT_TRUE(makeController().onMainWindowCreated());
    for (const std::string& call : window.calls()) EXPECT_NE(call.rfind("disabled ", 0), 0u) << call;

    tree.writeFile("program/插件_数据库/插件_岚镜重复文件搜索.EDB", "from an earlier search");
    const std::size_t mark = window.calls().size();
    ASSERT_TRUE(restart().onMainWindowCreated());
    const std::vector<std::string> calls = callsSince(mark);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "disabled 按钮_打开数据库 0"), 1);
    EXPECT_FALSE(window.isDisabled(controls::kOpenDatabase));
}

TEST_F(StartupTest, AFileWhereTheDatabaseFolderBelongsEndsStartUpWithTheMessage) {
    tree.writeFile("program/插件_数据库", "not a folder");
    EXPECT_FALSE(makeController().onMainWindowCreated());
    ASSERT_EQ(window.messageBoxes().size(), 1u);
    EXPECT_EQ(window.messageBoxes()[0].text, kFolderFailed);
    EXPECT_EQ(window.messageBoxes()[0].kind, kBoxOk);
    EXPECT_EQ(window.messageBoxes()[0].title, "信息：");
    EXPECT_TRUE(state.fieldDefs.empty());
    EXPECT_FALSE(pathExists(stagingDb()));
    EXPECT_FALSE(pathExists(configFile()));
}

// Where the ini file and the database folder go: beside a portable copy, in the user's data
// folder for an installed one or one in a folder the user cannot write to.
class DataFolderTest : public StartupTest {
protected:
    std::string userData() const { return tree.path("user-data/lanjing"); }

    // Start-up and shutdown keep the ini file and the database folder in folder, and nothing else.
    void expectDataIn(const std::string& folder) {
        ASSERT_TRUE(makeController().onMainWindowCreated());
        EXPECT_EQ(state.dataDir, folder);
        EXPECT_EQ(state.dbDir, folder + "/插件_数据库/");
        struct stat info {};
        ASSERT_EQ(::stat(state.dbDir.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(state.sortedDb(), folder + "/插件_数据库/插件_岚镜重复文件搜索.EDB");
        controller->onMainWindowDestroyed();
        EXPECT_EQ(readIniValue(folder + "/岚镜重复文件-配置.ini", "配置", "首次使用"), "否");
    }

    // The user's data folder was made private to the user.
    static void expectPrivateFolder(const std::string& folder) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }

    ScopedEnv dataHome{"XDG_DATA_HOME", tree.path("user-data").c_str()};
};

TEST_F(DataFolderTest, AWritableProgramFolderKeepsTheDataBesideTheExecutable) {
    expectDataIn(state.programDir);
    EXPECT_FALSE(pathExists(tree.path("user-data")));
}

TEST_F(DataFolderTest, AReadOnlyProgramFolderKeepsTheDataInTheUsersDataFolder) {
    ReadOnlyFolder readOnly(state.programDir);
    if (!readOnly.failure().empty()) GTEST_SKIP() << readOnly.failure();
    ASSERT_NE(::mkdir((state.programDir + "/probe").c_str(), 0700), 0);  // not even root may write there

    expectDataIn(userData());
    expectPrivateFolder(userData());
    EXPECT_TRUE(std::filesystem::is_empty(state.programDir));
    // The next start finds the same folder again.
    ASSERT_TRUE(restart().onMainWindowCreated());
    EXPECT_EQ(state.dataDir, userData());
}

TEST_F(DataFolderTest, AnInstalledCopyUsesTheDataFolderInTheHomeWithoutXdgDataHome) {
    // The install rules put the metainfo in share/metainfo beside the program's bin folder.
    tree.writeFile("share/metainfo/" LANJING_APP_ID ".metainfo.xml", "<component/>");
    ScopedEnv noDataHome("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", tree.path("home").c_str());

    // Without a private temporary directory the staging database goes to the data folder too.
    hooks.tempDirectory = [] { return std::string(); };

    expectDataIn(tree.path("home/.local/share/lanjing"));
    for (const char* folder : {"home/.local", "home/.local/share", "home/.local/share/lanjing"})
        expectPrivateFolder(tree.path(folder));
    // tempDir stays empty, so that no comparison script is ever written outside a private folder.
    EXPECT_EQ(state.tempDir, "");
    EXPECT_EQ(state.stagingDb(), tree.path("home/.local/share/lanjing/") + kDbFileName);
    EXPECT_TRUE(pathExists(state.stagingDb()));
    EXPECT_TRUE(std::filesystem::is_empty(state.programDir));
}

TEST_F(DataFolderTest, AReadOnlyProgramFolderWithoutAUsableDataFolderEndsStartUpWithTheMessage) {
    // The user's data folder would lie inside the read-only program folder.
    ScopedEnv inside("XDG_DATA_HOME", (state.programDir + "/data").c_str());
    ReadOnlyFolder readOnly(state.programDir);
    if (!readOnly.failure().empty()) GTEST_SKIP() << readOnly.failure();

    EXPECT_FALSE(makeController().onMainWindowCreated());
    ASSERT_EQ(window.messageBoxes().size(), 1u);
    EXPECT_EQ(window.messageBoxes()[0].text, kFolderFailed);
    EXPECT_EQ(window.messageBoxes()[0].kind, kBoxOk);
    EXPECT_TRUE(state.fieldDefs.empty());
    EXPECT_FALSE(pathExists(stagingDb()));
    EXPECT_TRUE(std::filesystem::is_empty(state.programDir));
}

TEST_F(StartupTest, AStagingDatabaseThatCannotBeMadeEndsStartUpWithTheMessage) {
    hooks.tempDirectory = [this] { return tree.path("no-such-folder/"); };
    EXPECT_FALSE(makeController().onMainWindowCreated());
    ASSERT_EQ(window.messageBoxes().size(), 1u);
    EXPECT_EQ(window.messageBoxes()[0].text, kDatabaseFailed);
    EXPECT_EQ(window.messageBoxes()[0].kind, kBoxOk);
    EXPECT_EQ(window.messageBoxes()[0].title, "信息：");
}

TEST_F(StartupTest, AnExistingStagingDatabaseIsTrustedAsItIs) {
    tree.writeFile("private-temp/插件_岚镜重复文件搜索.EDB", "damaged");
    ASSERT_TRUE(makeController().onMainWindowCreated());
    EXPECT_EQ(readFile(stagingDb()), "damaged");
}

TEST_F(StartupTest, WithoutAPrivateTemporaryDirectoryOnlyTheStagingDatabaseUsesTheProgramDirectory) {
    hooks.tempDirectory = [] { return std::string(); };
    ASSERT_TRUE(makeController().onMainWindowCreated());
    EXPECT_EQ(state.tempDir, "");
    EXPECT_EQ(state.stagingDb(), state.programDir + "/插件_岚镜重复文件搜索.EDB");
    EXPECT_TRUE(pathExists(state.programDir + "/插件_岚镜重复文件搜索.EDB"));
}

TEST(EnsureDatabase, CreatesOnlyWhatIsMissing) {
    TempTree tree;
    SqliteRecordDatabase db;
    AppState state;
    defineFields(state);
    const std::string folder = tree.makeDir("folder");
    EXPECT_TRUE(ensureDatabase(folder, state.fieldDefs, db));  // a directory of that name counts
    EXPECT_TRUE(ensureDatabase(tree.path("new.EDB"), state.fieldDefs, db));
    EXPECT_TRUE(db.open(tree.path("new.EDB")));
    db.closeAll();
    EXPECT_FALSE(ensureDatabase(tree.path("missing/new.EDB"), state.fieldDefs, db));
}

// Another instance of the program, in a child process, started on the same program folder; its
// line tells whether its start-up went through.
std::unique_ptr<OtherProcess> startOtherInstance(const TempTree& tree, const std::string& programDir) {
    return std::make_unique<OtherProcess>([&](const OtherProcess::Report& report) {
        ProgramInstance other(programDir, tree.path("system"), tree.makeDir("other-temp"));
        report(other.makeController().onMainWindowCreated() ? "started" : "refused");
    });
}

TEST_F(StartupTest, ASecondInstanceOnTheSameDatabaseFolderSaysSoAndTouchesNothing) {
    const auto first = startOtherInstance(tree, state.programDir);
    ASSERT_EQ(first->line(), "started");
    // The first instance is in the middle of a sort: its new file must survive the second start.
    const std::string sorting = tree.writeFile("program/插件_数据库/.插件_岚镜重复文件搜索.EDB.Ab12Cd", "sorting");

    EXPECT_FALSE(makeController().onMainWindowCreated());
    ASSERT_EQ(window.messageBoxes().size(), 1u);
    EXPECT_EQ(window.messageBoxes()[0].text, kAlreadyRunning);
    EXPECT_EQ(window.messageBoxes()[0].kind, kBoxOk);
    controller.reset();  // the process ends
    EXPECT_FALSE(pathExists(stagingDb()));
    EXPECT_FALSE(pathExists(configFile()));
    EXPECT_EQ(readFile(sorting), "sorting");

    // Once the first has ended, the folder is free again, and a start clears what a sort left.
    EXPECT_TRUE(first->release());
    EXPECT_TRUE(restart().onMainWindowCreated());
    EXPECT_FALSE(pathExists(sorting));
}

TEST_F(StartupTest, TheLeftoversOfASortKilledMidCopyGoAtTheNextStart) {
    ASSERT_TRUE(makeController().onMainWindowCreated());
    // A sorted database from an earlier search, and a staging database to sort anew.
    const std::vector<std::pair<std::string, std::int64_t>> old{{"/old/a", 7}, {"/old/b", 7}};
    ASSERT_TRUE(db.create(sortedDb(), state.fieldDefs));
    ASSERT_TRUE(db.open(sortedDb()));
    for (const auto& [path, size] : old) ASSERT_TRUE(db.addRecord(path, size));
    ASSERT_TRUE(db.close());
    ASSERT_TRUE(db.open(stagingDb()));
    for (int i = 0; i < 40000; ++i) ASSERT_TRUE(db.addRecord("/new/" + std::string(90, 'n') + std::to_string(i), i));
    ASSERT_TRUE(db.close());
    const std::string before = readFile(sortedDb());

    // The program dies (here by exceeding a file size limit) while the sorted copy is written.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit small{256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
        auto* childDb = new SqliteRecordDatabase;
        if (childDb->open(stagingDb())) childDb->sortInto(sortedDb(), "文件大小", false);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the sort ended instead of being killed";
    EXPECT_EQ(readFile(sortedDb()), before);
    auto leftovers = [this] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dbDir()))
            count += entry.path().filename().string().rfind(".插件_岚镜重复文件搜索.EDB.", 0) == 0;
        return count;
    };
    ASSERT_GE(leftovers(), 1u);

    MainController& next = restart();
    EXPECT_TRUE(next.onMainWindowCreated());
    EXPECT_EQ(leftovers(), 0u);
    EXPECT_EQ(readFile(sortedDb()), before);
}

}  // namespace
}  // namespace lanjing::testing
