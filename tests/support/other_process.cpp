// Another process of the program: one pipe carries the line up, the closing of another one
// releases the child.
#include "support/other_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace lanjing::testing {

OtherProcess::OtherProcess(const std::function<void(const Report&)>& body) {
    int up[2], down[2];
    if (::pipe(up) != 0) return;
    if (::pipe(down) != 0) {
        ::close(up[0]);
        ::close(up[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(up[0]);
        ::close(down[1]);
        // The report callback sends the line, closes its end, then blocks until the parent closes
        // the release pipe and the read sees end of file.
        body([&](const std::string& line) {
            const std::string text = line + '\n';
            // A short write ends the child with status 1.
            if (::write(up[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(1);
            ::close(up[1]);
            char ignored;
            while (::read(down[0], &ignored, 1) > 0) {
            }
        });
        ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    release_ = down[1];
    char c;
    while (::read(up[0], &c, 1) == 1 && c != '\n') line_ += c;
    ::close(up[0]);
}

OtherProcess::~OtherProcess() { release(); }

bool OtherProcess::release() {
    if (pid_ <= 0) return false;
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Cleared, so a second call, such as the destructor's after an explicit release, returns
    // false.
    pid_ = -1;
    // Only a normal exit with status 0 counts as success.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace lanjing::testing
