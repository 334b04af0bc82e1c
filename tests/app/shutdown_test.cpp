// Shutdown while a job runs: the stop request comes before any wait of the job is released, the
// job ends without a completion signal, and a job that does not end in time is given up.
#include <future>
#include <thread>

#include "controller_fixture.h"
#include "platform/ini_file.h"

namespace lanjing::testing {
namespace {

using ShutdownTest = ControllerTest;

TEST_F(ShutdownTest, AJobHeldInAMessageBoxSeesTheStopRequestWhenReleased) {
    std::promise<bool> stopSeen;
    hooks.compareJob = [&](AppState&, JobContext& ctx) {
        // window.holdOn makes this box block the worker until shutdown.
        ctx.window.messageBox("held", kBoxOk, kDefaultBoxTitle);
        stopSeen.set_value(ctx.stopRequested());
        // Feedback is posted only when no stop is seen, so an empty feedback list at the end
        // confirms the stop.
        if (!ctx.stopRequested()) ctx.window.postFeedback(controls::kLabel1);
    };
    window.holdOn("box held");
    MainController& controller = makeController();
    controller.onOpenExisting();
    // Waits until the worker is blocked inside the box before shutting down.
    ASSERT_TRUE(window.waitUntilHeld());
    EXPECT_TRUE(controller.jobRunning());

    controller.onMainWindowDestroyed();
    EXPECT_TRUE(window.isShutDown());
    // The released box already sees the stop, so the stop request came before shutdown released
    // the window.
    EXPECT_TRUE(stopSeen.get_future().get());
    EXPECT_FALSE(controller.jobRunning());
    EXPECT_TRUE(window.feedbackPosts().empty());
    // The configuration file is written even though a job was running.
    EXPECT_EQ(readIniValue(state.configFile(), "配置", "首次使用"), "否");
}

TEST_F(ShutdownTest, AJobThatDoesNotEndInTimeIsGivenUpAndShutdownGoesOn) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Shutdown waits at most 50 ms for the job.
    hooks.shutdownWait = std::chrono::milliseconds(50);
    // The job blocks until the test releases it.
    hooks.compareJob = [released](AppState&, JobContext&) { released.wait(); };
    MainController& controller = makeController();
    controller.onOpenExisting();

    controller.onMainWindowDestroyed();
    // Shutdown has returned with the worker still running: the job was given up, not joined.
    EXPECT_TRUE(controller.jobRunning());
    // The configuration file is written despite the job that was given up.
    EXPECT_EQ(readIniValue(state.configFile(), "配置", "首次使用"), "否");

    release.set_value();
    // Polls for up to 2000 rounds of 10 ms for the released worker to finish.
    for (int i = 0; i < 2000 && controller.jobRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(controller.jobRunning());
}

TEST_F(ShutdownTest, ACompletionSignalStillQueuedAtShutdownChangesNothing) {
    MainController& controller = makeController();
    // No job was ever started; the call below stands in for a completion signal that arrives after
    // shutdown.
    controller.onMainWindowDestroyed();
    const std::size_t mark = window.calls().size();
    controller.onJobDone();
    EXPECT_TRUE(callsSince(mark).empty());
}

TEST_F(ShutdownTest, DestroyingTheControllerStopsAndJoinsItsJob) {
    std::promise<void> running;
    std::atomic<bool> stopped{false};
    hooks.compareJob = [&](AppState&, JobContext& ctx) {
        running.set_value();
        while (!ctx.stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopped = true;
    };
    makeController().onOpenExisting();
    // Waits until the job runs, so reset meets a live job.
    running.get_future().wait();
    controller.reset();
    // stopped is already true when reset returns, which shows the destructor asked for the stop
    // and waited for the job.
    EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace lanjing::testing
