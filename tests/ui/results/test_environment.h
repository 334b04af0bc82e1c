// The environment of the results tests: HOME and XDG_DATA_HOME point into a private temporary
// folder before anything reads them (GLib reads them once per process, and no test may touch
// a real trash), and a stand-in xdg-open first on PATH records the exact bytes it is given.
#pragma once

#include <stdlib.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_tree.h"

namespace lanjing::testing {

class ResultsTestEnvironment {
public:
    static ResultsTestEnvironment& instance() {
        static ResultsTestEnvironment environment;
        return environment;
    }

    // The freedesktop trash of the test user: files/ and info/ below it.
    std::string trashDir() const { return home_.path("data/Trash/"); }
    // A folder for the files of one test, on the same filesystem as the trash.
    const TempTree& home() const { return home_; }

    // Every argument xdg-open was started with so far, in order.
    std::vector<std::string> openedPaths() const {
        std::vector<std::string> paths;
        const std::string log = readFile(openLog_);
        std::size_t start = 0;
        for (std::size_t end; (end = log.find('\0', start)) != std::string::npos; start = end + 1)
            paths.push_back(log.substr(start, end - start));
        return paths;
    }
    void forgetOpened() const { std::filesystem::remove(openLog_); }
    // Waits (handling events meanwhile) until xdg-open has been started count times in all.
    std::vector<std::string> waitForOpened(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<std::string> paths = openedPaths();
        while (paths.size() < count && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            paths = openedPaths();
        }
        return paths;
    }

private:
    ResultsTestEnvironment() {
        ::setenv("HOME", home_.makeDir("home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", home_.makeDir("data").c_str(), 1);
        const std::string bin = home_.makeDir("bin");
        openLog_ = home_.path("opened.log");
        // A target whose path holds "no-program" fails as xdg-open does when nothing opens it.
        home_.writeFile("bin/xdg-open",
                        "#!/bin/sh\nprintf '%s\\0' \"$1\" >> \"$LANJING_TEST_OPEN_LOG\"\n"
                        "case \"$1\" in *no-program*) exit 3 ;; esac\n");
        std::filesystem::permissions(bin + "xdg-open", std::filesystem::perms::owner_all);
        ::setenv("LANJING_TEST_OPEN_LOG", openLog_.c_str(), 1);
        const char* path = ::getenv("PATH");
        ::setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }

    TempTree home_;
    std::string openLog_;
};

// Set up during static initialisation, before main and before any GLib call.
inline const bool kResultsTestEnvironmentReady = (ResultsTestEnvironment::instance(), true);

}  // namespace lanjing::testing
