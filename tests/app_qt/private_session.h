// The environment of the whole-program tests: HOME, XDG_DATA_HOME (the trash), XDG_RUNTIME_DIR
// (where the program makes its private temporary folder) and TMPDIR (the tests' own folders)
// below one temporary folder, and no session bus; all set during static initialisation, before
// main and so before any GLib call (GLib reads them once per process).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace lanjing::testing {

class PrivateSession {
public:
    static PrivateSession& instance() {
        static PrivateSession session;
        return session;
    }

    const std::string& root() const { return root_; }
    // The freedesktop.org trash of the test user: files/ and info/ below it.
    std::string trashDir() const { return root_ + "data/Trash/"; }

private:
    PrivateSession() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lanjing-session-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern + "/";
        for (const char* folder : {"home", "data", "runtime", "tmp"}) std::filesystem::create_directory(root_ + folder);
        std::filesystem::permissions(root_ + "runtime", std::filesystem::perms::owner_all);
        ::setenv("HOME", (root_ + "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root_ + "runtime").c_str(), 1);
        ::setenv("TMPDIR", (root_ + "tmp").c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~PrivateSession() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }

    std::string root_;
};

inline const bool kPrivateSessionReady = (PrivateSession::instance(), true);

}  // namespace lanjing::testing
