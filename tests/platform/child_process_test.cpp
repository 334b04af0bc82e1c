// Child processes: start and exit codes, streams on /dev/null, no inherited descriptors, the
// wait that ends on exit, on its timeout or on a stop request, and killing.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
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

TEST(ChildProcess, TheChildDiesWhenItsParentIsKilled) {
    // Orphans come to this process instead of to init, so that their end can be awaited here.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        // The program: it starts python3 as the comparison does, then waits to be killed.
        auto* child = new ChildProcess;  // never destroyed: the program is killed, not ended
        pid_t pid = child->start("python3", {"python3", "-c", "import time; time.sleep(600)"}) ? child->pid() : -1;
        if (::write(report[1], &pid, sizeof pid) != sizeof pid) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(report[1]);
    pid_t python = -1;
    ASSERT_EQ(::read(report[0], &python, sizeof python), static_cast<ssize_t>(sizeof python));
    ::close(report[0]);
    ASSERT_GT(python, 0) << "python3 could not be started";

    ASSERT_EQ(::kill(parent, SIGKILL), 0);  // kill -9 of the program
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    // python3 has been handed to this process; it must end at once, killed by the system.
    pid_t ended = 0;
    for (int i = 0; i < 3000 && ended == 0; ++i) {
        ended = ::waitpid(python, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(milliseconds(10));
    }
    if (ended == 0) {
        ::kill(python, SIGKILL);
        ::waitpid(python, &status, 0);
        FAIL() << "python3 ran on after its parent was killed";
    }
    ASSERT_EQ(ended, python);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

}  // namespace
}  // namespace lanjing
