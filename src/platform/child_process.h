// A child process started from the worker thread: its standard streams go to /dev/null, the
// caller waits for its exit with a timeout that a stop request cuts short, and it is killed
// when the owner stops or goes away, and by the system when the thread that started it ends
// (the program killed included), so that it never runs on as an orphan.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

namespace lanjing {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // a child still running is killed and reaped
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program with the arguments (argv[0] is the program). The program is looked up on
    // PATH unless it holds a "/". extraEnvironment ("NAME=value") is added to this process's
    // environment. False when it could not be started; startError() then says why.
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& extraEnvironment = {});

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string& startError() const { return startError_; }

    // True once the child has ended (it is then reaped). Never blocks.
    bool exited();

    // Waits until the child ends, the timeout passes or a stop is requested, whichever comes
    // first. True when the child has ended.
    bool waitForExit(std::chrono::milliseconds timeout, std::stop_token stop);

    // Kills the child (SIGKILL) and reaps it. Nothing happens when it has already ended.
    void kill();

    // After the end: the exit code, or -1 when it was ended by a signal.
    int exitCode() const { return exitCode_; }
    // After the end: the signal that ended it, or 0.
    int termSignal() const { return termSignal_; }

private:
    void reset();
    bool reap(bool block);

    pid_t pid_ = -1;
    int pidFd_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
    int termSignal_ = 0;
    std::string startError_;
};

}  // namespace lanjing
