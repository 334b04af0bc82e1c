// Child processes: start and exit codes, streams on /dev/null, no inherited descriptors, the
// wait that ends on exit, on its timeout or on a stop request, and killing.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace lanjing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

int runToEnd(const std::string& shellCode, const std::vector<std::string>& environment = {}) {
    ChildProcess child;
    EXPECT_TRUE(child.start("sh", {"sh", "-c", shellCode}, environment));
    EXPECT_TRUE(child.waitForExit(seconds(60), {}));
    return child.exitCode();
}

TEST(ChildProcess, ReportsExitCodesAndStartFailures) {
    EXPECT_EQ(runToEnd("exit 0"), 0);
    EXPECT_EQ(runToEnd("exit 3"), 3);

    ChildProcess missing;
    EXPECT_FALSE(missing.start("lanjing-no-such-program", {"lanjing-no-such-program"}));
    EXPECT_FALSE(missing.started());
    EXPECT_FALSE(missing.startError().empty());
    EXPECT_FALSE(missing.waitForExit(milliseconds(10), {}));
}

TEST(ChildProcess, StreamsGoToDevNullAndNoDescriptorLeaks) {
    EXPECT_EQ(runToEnd(R"sh(for fd in 0 1 2; do [ "$(readlink /proc/$$/fd/$fd)" = /dev/null ] || exit 1; done)sh"), 0);
    const int leaked = ::open("/dev/zero", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(leaked, 3);
    EXPECT_EQ(runToEnd("[ ! -e /proc/$$/fd/" + std::to_string(leaked) + " ]"), 0);
    ::close(leaked);
    EXPECT_EQ(runToEnd(R"([ "$LANJING_CHILD_TEST" = yes ])", {"LANJING_CHILD_TEST=yes"}), 0);
}

TEST(ChildProcess, WaitEndsOnTimeoutAndOnStopAndKillReaps) {
    ChildProcess child;
    ASSERT_TRUE(child.start("sleep", {"sleep", "120"}));
    EXPECT_FALSE(child.waitForExit(milliseconds(50), {}));
    EXPECT_FALSE(child.exited());

    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(milliseconds(100));
        stop.request_stop();
    });
    // The timeout is far away: only the stop request can end this wait.
    EXPECT_FALSE(child.waitForExit(seconds(600), stop.get_token()));
    stopper.join();
    EXPECT_TRUE(stop.stop_requested());

    const pid_t pid = child.pid();
    child.kill();
    EXPECT_TRUE(child.exited());
    EXPECT_EQ(child.termSignal(), SIGKILL);
    EXPECT_EQ(child.exitCode(), -1);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ChildProcess, DestroyingARunningChildKillsIt) {
    pid_t pid;
    {
        ChildProcess child;
        ASSERT_TRUE(child.start("sleep", {"sleep", "120"}));
        pid = child.pid();
        ChildProcess moved = std::move(child);
        EXPECT_FALSE(child.started());
        EXPECT_EQ(moved.pid(), pid);
    }
    EXPECT_EQ(::kill(pid, 0), -1);
}

}  // namespace
}  // namespace lanjing
