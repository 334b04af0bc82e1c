// A forked child that drops to an unprivileged user before it acts and reports through a pipe.
#include "support/unprivileged_child.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace lanjing::testing {

namespace {

// Exit codes of the child besides 0.
constexpr int kCannotDrop = 90;
// Only kCannotDrop gets its own message in runUnprivileged; the other codes are reported by
// number.
constexpr int kActionThrew = 91;
constexpr int kCannotReport = 92;

// Groups and the group id are dropped before the user id, because once the user id is no longer
// root, setgroups and setresgid would be refused. The last check confirms the drop took effect. A
// process that is not root returns true with its ids unchanged.
bool dropToUnprivilegedUser() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 &&
           ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 &&
           ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 && ::geteuid() == kUnprivilegedId;
}

// Loops over partial writes and retries on EINTR; a write that returns 0 or fails gives false.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

// lchown changes symlinks themselves, never their targets. The root is handed separately, because
// the iterator yields only the entries below it. Nothing happens unless the tests run as root.
void handToUnprivilegedUser(const TempTree& tree) {
    if (::geteuid() != 0) return;
    const auto hand = [](const std::filesystem::path& path) {
        if (::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
            ADD_FAILURE() << "cannot hand " << path << " to the unprivileged user";
    };
    std::string root = tree.root();
    root.pop_back();
    hand(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) hand(entry.path());
}

std::optional<std::string> runUnprivileged(const std::function<std::string()>& action) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        ADD_FAILURE() << "no pipe for the unprivileged child";
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "cannot fork the unprivileged child";
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        // _exit throughout: the child must not run the test program's exit handlers.
        ::close(pipeFds[0]);
        // The child closes its copy of the read end, and the parent closes its copy of the write
        // end, so the parent's read sees end of file once the child has exited.
        if (!dropToUnprivilegedUser()) ::_exit(kCannotDrop);
        std::string result;
        try {
            result = action();
        } catch (...) {
            ::_exit(kActionThrew);
        }
        ::_exit(writeAll(pipeFds[1], result) ? 0 : kCannotReport);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    // Reads until end of file rather than one read, so text longer than the buffer, or split
    // across writes, arrives whole.
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Retries on EINTR, so a signal cannot leave the child unreaped or status unset.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Text read from a child that did not exit with 0 is discarded.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return result;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop)
        ADD_FAILURE() << "the child could not drop to user " << kUnprivilegedId;
    else if (WIFEXITED(status))
        ADD_FAILURE() << "the unprivileged child ended with exit code " << WEXITSTATUS(status);
    else
        ADD_FAILURE() << "the unprivileged child was ended by signal " << WTERMSIG(status);
    return std::nullopt;
}

}  // namespace lanjing::testing
