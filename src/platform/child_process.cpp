// A child process with its standard streams on /dev/null: started with fork and execve so that
// it is bound to die with the thread that started it (PR_SET_PDEATHSIG), watched through a pidfd
// so that a wait wakes at once on its exit, and killed on request.
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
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

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's file: itself when it holds a "/", else the first executable of that name in
// the folders of PATH (an empty entry is the working folder). "" when there is none.
std::string findProgram(const std::string& program) {
    if (program.empty()) return std::string();
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = folders.find(':', start);
        std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + program;
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string::npos) return std::string();
        start = colon + 1;
    }
}

// Marks every descriptor from 3 up as close-on-exec. Runs in the child between fork and exec,
// so it makes only async-signal-safe calls.
void closeOnExecFrom3() {
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
    for (int fd = 3; fd < 65536; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The child's side, between fork and exec: async-signal-safe calls only. On any failure the
// reason goes up the report pipe (closed on exec, so a successful exec reports nothing).
[[noreturn]] void runChild(const char* file, char* const* argv, char* const* envp, pid_t parent, int report) {
    auto fail = [report](int error) {
        while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    };
    // Die with the thread that started us; if the parent has already gone, do not run at all.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    if (::getppid() != parent) ::_exit(127);
    // No blocked signals and default handlers, whatever the worker had.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP}) ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) fail(errno);
    for (int fd = 0; fd < 3; ++fd)
        if (::dup2(null, fd) < 0) fail(errno);
    if (null > 2) ::close(null);
    // No descriptor of ours (databases, files being read, the folder lock) leaks into the child.
    closeOnExecFrom3();
    ::execve(file, argv, envp);
    fail(errno);
    ::_exit(127);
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

    // Everything the child needs is made before the fork: after it, the child may only make
    // async-signal-safe calls.
    const std::string file = findProgram(program);
    if (file.empty()) {
        startError_ = std::strerror(ENOENT);
        return false;
    }
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = mergedEnvironment(extraEnvironment);
    std::vector<char*> argv = pointers(argumentTexts);
    std::vector<char*> envp = pointers(environmentTexts);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        startError_ = std::strerror(errno);
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) runChild(file.c_str(), argv.data(), envp.data(), parent, report[1]);
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        startError_ = std::strerror(forkError);
        return false;
    }
    // The pipe closes on exec: nothing to read means the program runs.
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    pid_ = pid;
    if (got > 0) {
        reap(true);
        pid_ = -1;
        ended_ = false;
        startError_ = std::strerror(childError);
        return false;
    }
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
