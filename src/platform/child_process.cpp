// A child process with its standard streams on /dev/null: started with posix_spawnp, watched
// through a pidfd so that a wait wakes at once on its exit, and killed on request.
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

extern char** environ;

namespace lanjing {

namespace {

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// This process's environment with the extra "NAME=value" texts put in place of same-named ones.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    for (char** item = environ; item && *item; ++item) {
        const std::string_view entry(*item);
        bool replaced = false;
        for (const std::string& add : extra) {
            const auto equals = add.find('=');
            if (equals != std::string::npos && entry.substr(0, equals + 1) == std::string_view(add).substr(0, equals + 1))
                replaced = true;
        }
        if (!replaced) result.emplace_back(entry);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

ChildProcess::~ChildProcess() { reset(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        reset();
        pid_ = std::exchange(other.pid_, -1);
        pidFd_ = std::exchange(other.pidFd_, -1);
        ended_ = std::exchange(other.ended_, false);
        exitCode_ = std::exchange(other.exitCode_, -1);
        termSignal_ = std::exchange(other.termSignal_, 0);
        startError_ = std::move(other.startError_);
    }
    return *this;
}

void ChildProcess::reset() {
    kill();
    if (pidFd_ >= 0) ::close(pidFd_);
    pidFd_ = -1;
    pid_ = -1;
    ended_ = false;
    exitCode_ = -1;
    termSignal_ = 0;
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extraEnvironment) {
    reset();
    startError_.clear();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // No descriptor of ours (databases, files being read) leaks into the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The child starts with no blocked signals and default handlers, whatever the worker had.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = mergedEnvironment(extraEnvironment);
    std::vector<char*> argv = pointers(argumentTexts);
    std::vector<char*> envp = pointers(environmentTexts);

    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        startError_ = std::strerror(error);
        return false;
    }
    pid_ = pid;
    pidFd_ = openPidFd(pid);
    if (pidFd_ >= 0) ::fcntl(pidFd_, F_SETFD, FD_CLOEXEC);
    return true;
}

bool ChildProcess::reap(bool block) {
    if (pid_ <= 0) return false;
    if (ended_) return true;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return false;
    ended_ = true;
    if (result == pid_ && WIFEXITED(status)) {
        exitCode_ = WEXITSTATUS(status);
    } else if (result == pid_ && WIFSIGNALED(status)) {
        termSignal_ = WTERMSIG(status);
    }
    return true;
}

bool ChildProcess::exited() { return reap(false); }

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout, std::stop_token stop) {
    if (pid_ <= 0) return false;
    if (reap(false)) return true;

    // A stop request writes to this eventfd so that the poll below wakes at once. The descriptor
    // outlives the callback, which is unregistered before it is closed.
    struct WakeFd {
        int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ~WakeFd() {
            if (fd >= 0) ::close(fd);
        }
    } wake;
    bool ended = false;
    {
        std::stop_callback onStop(stop, [fd = wake.fd] {
            const std::uint64_t one = 1;
            if (fd >= 0 && ::write(fd, &one, sizeof one) < 0) {
                // Nothing to do: the waiter also looks at the stop token after every slice.
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ended && !stop.stop_requested()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            // Without a pidfd (old kernels) the exit is looked for in short slices instead.
            const std::int64_t slice = pidFd_ >= 0 ? left.count() : std::min<std::int64_t>(left.count(), 20);
            pollfd watched[2] = {{wake.fd, POLLIN, 0}, {pidFd_, POLLIN, 0}};
            ::poll(watched, pidFd_ >= 0 ? 2 : 1, static_cast<int>(std::min<std::int64_t>(slice, 1 << 30)));
            ended = reap(false);
        }
    }
    return ended || reap(false);
}

void ChildProcess::kill() {
    if (pid_ <= 0 || ended_) return;
    if (reap(false)) return;
    ::kill(pid_, SIGKILL);
    reap(true);
}

}  // namespace lanjing
