// Another process of the program for tests that need two real processes: a child runs a body,
// which reports one line to the test and then waits until the test releases it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace lanjing::testing {

class OtherProcess {
public:
    // The report hands the line to the test and returns once the test has released the child.
    using Report = std::function<void(const std::string& line)>;

    // Forks; the child runs body and then exits with code 0. Returns once the line has come
    // (or the child ended without one, which leaves the line empty).
    explicit OtherProcess(const std::function<void(const Report&)>& body);
    ~OtherProcess();
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    const std::string& line() const { return line_; }
    // Lets the child go on and waits for its end; true when it exited with code 0.
    bool release();

private:
    pid_t pid_ = -1;
    int release_ = -1;
    std::string line_;
};

}  // namespace lanjing::testing
