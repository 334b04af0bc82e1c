// Job control: the busy and idle settings, the drive selection, the two start buttons, thread
// start failure and the completion handler.
#include <future>
#include <thread>

#include "app/completion_sound.h"
#include "controller_fixture.h"
#include "platform/paths.h"

namespace lanjing::testing {
namespace {

// The exact calls setBusy(true) records, in order: the start caption, both labels cleared, the
// timer started at 300, the second label's alignment set to 0, then six controls disabled.
const std::vector<std::string> kBusyCalls{
    "caption 按钮_开始 搜索中……", "caption 标签1 ", "caption 标签2 ", "timer 时钟1 300", "alignment 标签2 0",
    "disabled 按钮_全选 1", "disabled 按钮_全否 1", "disabled 按钮_开始 1", "disabled 按钮_打开数据库 1",
    "disabled 组合框磁盘 1", "disabled 选择列表框_磁盘 1",
};
// Unlike the busy sequence, idle leaves both label captions as they are, stops the timer with 0
// and enables the same six controls again.
const std::vector<std::string> kIdleCalls{
    "caption 按钮_开始 重新开始", "timer 时钟1 0", "alignment 标签2 1",
    "disabled 按钮_全选 0", "disabled 按钮_全否 0", "disabled 按钮_开始 0", "disabled 按钮_打开数据库 0",
    "disabled 组合框磁盘 0", "disabled 选择列表框_磁盘 0",
};

// a is taken by value, so the caller's vector stays as it was.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using JobControlTest = ControllerTest;

TEST_F(JobControlTest, BusyAndIdleWriteTheirSettingsInOrderAndIdleUnticksEveryDrive) {
    MainController& controller = makeController();
    addDrives({"/", "/home"});
    // Ticks both drives, so the checks after setBusy(false) show that idle unticks them.
    controller.onSelectAll();

    // callsSince(mark) compares only the calls recorded after this point.
    std::size_t mark = window.calls().size();
    controller.setBusy(true);
    EXPECT_EQ(callsSince(mark), kBusyCalls);

    mark = window.calls().size();
    controller.setBusy(false);
    EXPECT_EQ(callsSince(mark), kIdleCalls);
    EXPECT_FALSE(window.isChecked(controls::kDriveList, 0));
    EXPECT_FALSE(window.isChecked(controls::kDriveList, 1));
    EXPECT_TRUE(state.selectedDrives.empty());
}

TEST_F(JobControlTest, SelectionTakesMountPointsFromTheListBesideTheItems) {
    MainController& controller = makeController();
    // Mount points may hold colons and spaces; the item texts are never parsed.
    addDrives({"/", "/media/anna/USB: stick", "/home"});

    // Rows are ticked out of order, yet the selection comes back in row order: "/" then "/home".
    window.setChecked(controls::kDriveList, 2, true);
    window.setChecked(controls::kDriveList, 0, true);
    controller.rebuildSelection();
    EXPECT_EQ(state.selectedDrives, (std::vector<std::string>{"/", "/home"}));

    window.setChecked(controls::kDriveList, 1, true);
    controller.rebuildSelection();
    // With all three rows ticked, the selection equals driveTexts, including the mount point with
    // a colon and a space.
    EXPECT_EQ(state.selectedDrives, state.driveTexts);

    controller.onSelectNone();
    EXPECT_TRUE(state.selectedDrives.empty());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(window.isChecked(controls::kDriveList, i));

    controller.onSelectAll();
    EXPECT_EQ(state.selectedDrives, state.driveTexts);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(window.isChecked(controls::kDriveList, i));
}

TEST_F(JobControlTest, StartWithoutTickedDriveOnlyShowsTheMessage) {
    int started = 0;
    // Counts thread starts without running anything.
    hooks.startThread = [&](std::function<void()>) { return ++started, true; };
    MainController& controller = makeController();
    addDrives({"/"});
    // Preset so the test can show that an empty selection leaves the threshold untouched.
    state.sizeThreshold = 7;

    const std::size_t mark = window.calls().size();
    controller.onStart();
    // Only the message box is recorded: no busy calls come before it.
    EXPECT_EQ(callsSince(mark), (std::vector<std::string>{"box 未选择磁盘！"}));
    const MessageBoxCall box = window.messageBoxes().back();
    EXPECT_EQ(box.kind, kBoxOk);
    EXPECT_EQ(box.title, "信息：");
    EXPECT_EQ(started, 0);
    EXPECT_EQ(state.sizeThreshold, 7);
}

// A combo index and the value kSizeValues holds at it; for example, index 3 gives 52428800.
struct SizeCase {
    int comboIndex;
    std::int64_t threshold;
};

class StartTest : public ControllerTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(StartTest, RunsTheScanJobOnAWorkerThreadWithTheChosenSize) {
    struct Seen {
        std::thread::id thread;
        std::int64_t threshold = 0;
        std::string tempDir;
        std::vector<std::string> drives;
        bool busyFirst = false;
    };
    // Carries what the worker saw back to the test's thread.
    std::promise<Seen> seen;
    hooks.scanJob = [&](AppState& jobState, JobContext& ctx) {
        seen.set_value(Seen{std::this_thread::get_id(), ctx.sizeThreshold, ctx.tempDir, jobState.selectedDrives,
                            ctx.window.isDisabled(controls::kStart)});
        ctx.window.postFeedback(controls::kLabel1);
    };
    hooks.compareJob = [](AppState&, JobContext&) { FAIL() << "the compare job must not run"; };
    MainController& controller = makeController();
    state.tempDir = tree.makeDir("private-temp");
    addDrives({"/data", "/home"});
    window.setChecked(controls::kDriveList, 1, true);
    controller.rebuildSelection();
    window.setComboSelection(controls::kSizeCombo, GetParam().comboIndex);
    // onStart stores this tick count in state.startTicks.
    clock.now = 4242;

    const std::size_t mark = window.calls().size();
    controller.onStart();
    // Blocks until the job has run on the worker.
    const Seen job = seen.get_future().get();
    EXPECT_NE(job.thread, std::this_thread::get_id());
    EXPECT_EQ(job.threshold, GetParam().threshold);
    EXPECT_EQ(state.sizeThreshold, GetParam().threshold);
    // The job's own folder, made inside the private temporary directory.
    EXPECT_EQ(job.tempDir, state.jobDir);
    // The job folder name starts with tempDir followed by "job-".
    EXPECT_EQ(job.tempDir.rfind(state.tempDir + "job-", 0), 0u) << job.tempDir;
    EXPECT_TRUE(pathExists(job.tempDir));
    EXPECT_EQ(job.drives, (std::vector<std::string>{"/home"}));
    EXPECT_TRUE(job.busyFirst);
    EXPECT_EQ(state.startTicks, 4242u);

    // After the join no more calls can arrive, so the recorded list is complete.
    controller.onMainWindowDestroyed();  // joins the worker
    EXPECT_FALSE(controller.jobRunning());
    std::vector<std::string> calls = callsSince(mark);
    ASSERT_GE(calls.size(), kBusyCalls.size() + 1);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + kBusyCalls.size()), kBusyCalls);
    EXPECT_EQ(calls[kBusyCalls.size()], "feedback 标签1");
}

// Indexes 3, 4 and 0 map to 52428800, 10485760 and 524288000, the same values kSizeValues holds at
// those positions.
INSTANTIATE_TEST_SUITE_P(SizeChoices, StartTest,
                         ::testing::Values(SizeCase{3, 52428800}, SizeCase{4, 10485760}, SizeCase{0, 524288000}));

TEST_F(JobControlTest, OpenExistingNeedsNoDriveKeepsTheSizeAndRestartsTheTimer) {
    std::promise<std::int64_t> threshold;
    hooks.compareJob = [&](AppState&, JobContext& ctx) { threshold.set_value(ctx.sizeThreshold); };
    MainController& controller = makeController();
    // The combo points at 10485760, yet onOpenExisting keeps the earlier 104857600 and never reads
    // the combo.
    state.sizeThreshold = 104857600;
    window.setComboSelection(controls::kSizeCombo, 4);
    clock.now = 77;

    const std::size_t mark = window.calls().size();
    controller.onOpenExisting();
    EXPECT_EQ(threshold.get_future().get(), 104857600);
    EXPECT_EQ(state.sizeThreshold, 104857600);
    EXPECT_EQ(state.startTicks, 77u);
    controller.onMainWindowDestroyed();
    // After the busy calls the timer is started once more at 300, and nothing follows, since this
    // job posts no feedback.
    std::vector<std::string> expected = concat(kBusyCalls, {"timer 时钟1 300"});
    EXPECT_EQ(callsSince(mark), expected);
}

TEST_F(JobControlTest, ThreadThatCannotStartReturnsTheWindowToIdleAndTellsTheUser) {
    // Every thread start fails, so neither job body can run.
    hooks.startThread = [](std::function<void()>) { return false; };
    hooks.scanJob = hooks.compareJob = [](AppState&, JobContext&) { FAIL() << "no job may run"; };
    MainController& controller = makeController();
    addDrives({"/"});

    for (const bool fromStart : {true, false}) {
        SCOPED_TRACE(fromStart ? "onStart" : "onOpenExisting");
        // Ticks again each round, because the idle step of the round before unticked everything.
        controller.onSelectAll();
        const std::size_t boxes = window.messageBoxes().size();
        const std::size_t mark = window.calls().size();
        fromStart ? controller.onStart() : controller.onOpenExisting();

        std::vector<std::string> calls = callsSince(mark);
        // The busy calls, then the idle calls, then one message box.
        ASSERT_EQ(calls.size(), kBusyCalls.size() + kIdleCalls.size() + 1);
        EXPECT_EQ(std::vector<std::string>(calls.begin() + kBusyCalls.size(), calls.end() - 1), kIdleCalls);
        EXPECT_EQ(calls.back().rfind("box ", 0), 0u);
        ASSERT_EQ(window.messageBoxes().size(), boxes + 1);
        EXPECT_FALSE(window.messageBoxes().back().text.empty());
        EXPECT_FALSE(controller.jobRunning());
        // A period of 0 means the timer was stopped.
        EXPECT_EQ(window.timerPeriod(controls::kTimer), 0);
        EXPECT_TRUE(state.selectedDrives.empty());
    }
    // No job ran, so nothing was posted.
    EXPECT_TRUE(window.feedbackPosts().empty());
}

// start and now are tick values in milliseconds; label1 and label2 are the captions expected after
// onJobDone.
struct DoneCase {
    std::uint32_t start, now;
    std::size_t duplicates;
    const char* label1;
    const char* label2;
};

class JobDoneTest : public ControllerTest, public ::testing::WithParamInterface<DoneCase> {};

TEST_P(JobDoneTest, ShowsTimeAndCountPlaysTheSoundAndOpensResultsOnlyWithDuplicates) {
    std::vector<std::string> callsWhenResultsOpened;
    int resultsOpened = 0;
    // Keeps the calls recorded at the moment the results window opens.
    hooks.openResultsWindow = [&] {
        ++resultsOpened;
        callsWhenResultsOpened = window.calls();
    };
    MainController& controller = makeController();
    addDrives({"/"});
    controller.onSelectAll();
    const DoneCase& c = GetParam();
    state.startTicks = c.start;
    clock.now = c.now;
    state.duplicates.assign(c.duplicates, FileEntry{"/x", 1, 2, "1"});

    const std::size_t mark = window.calls().size();
    controller.onJobDone();
    // Idle calls, then the two captions, then the completion sound given by its byte count.
    const std::vector<std::string> expected = concat(
        kIdleCalls, {std::string("caption 标签1 ") + c.label1, std::string("caption 标签2 ") + c.label2,
                     "wave " + std::to_string(kCompletionSoundBytes)});
    EXPECT_EQ(callsSince(mark), expected);
    EXPECT_EQ(window.caption(controls::kLabel1), c.label1);
    EXPECT_EQ(window.caption(controls::kLabel2), c.label2);
    EXPECT_EQ(resultsOpened, c.duplicates > 0 ? 1 : 0);
    if (resultsOpened) {
        EXPECT_EQ(callsWhenResultsOpened, window.calls());  // opened after the sound started
    }

    // Every drive is unticked after a job: starting again at once asks for a drive.
    controller.onStart();
    EXPECT_EQ(window.messageBoxes().back().text, "未选择磁盘！");
}

// 999 ms gives 0 s, 1000 ms gives 1 s, 61900 ms gives 61 s, and the last case wraps: 0x1000 plus
// 0xBB8 is 7096 ms, so 7 s.
INSTANTIATE_TEST_SUITE_P(
    Summaries, JobDoneTest,
    ::testing::Values(DoneCase{1000, 1999, 0, "耗时 0 秒 完成！", "找到 0 个重复项目。"},
                      DoneCase{0, 1000, 4, "耗时 1 秒 完成！", "找到 4 个重复项目。"},
                      DoneCase{5, 61905, 2, "耗时 61 秒 完成！", "找到 2 个重复项目。"},
                      DoneCase{0xFFFFF000u, 0x00000BB8u, 0, "耗时 7 秒 完成！", "找到 0 个重复项目。"}));

// The unsigned 32-bit difference now minus start is divided by 1000 and rounded down; for example,
// 62000 minus 100 is 61900 ms, giving 61 s.
TEST(ElapsedSecondsText, CountsWholeSecondsModulo2To32) {
    EXPECT_EQ(elapsedSecondsText(0, 999), "0 秒");
    EXPECT_EQ(elapsedSecondsText(0, 1000), "1 秒");
    EXPECT_EQ(elapsedSecondsText(100, 62000), "61 秒");
    EXPECT_EQ(elapsedSecondsText(0xFFFFFFFFu, 1000), "1 秒");  // wrapped: 1001 ms
    // Equal ticks give 0 ms, even near the top of the range.
    EXPECT_EQ(elapsedSecondsText(0xFFFFFC18u, 0xFFFFFC18u), "0 秒");
    EXPECT_EQ(elapsedSecondsText(1, 0), "4294967 秒");  // a tick behind is a full turn ahead
}

}  // namespace
}  // namespace lanjing::testing
