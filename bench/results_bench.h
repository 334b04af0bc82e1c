// Shared by the benchmarks of the results window: a shell that does nothing, the row count
// argument, and waiting for the filler.
#pragma once

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"
#include "ui/results/results_controller.h"
#include "ui/results/results_window.h"

namespace lanjing::bench {

// Opening, revealing and trashing do nothing: the benchmarks' files are left alone.
class NoShell : public Shell {
public:
    void openWithDefaultProgram(const std::string&, ShellFailure) override {}
    void revealInFolder(const std::string&, ShellFailure) override {}
    std::vector<std::string> moveToTrash(const std::vector<std::string>&) override { return {}; }
};

// The ROWS argument (100000 by default); -1 after printing the usage when it is below minimum.
inline int rowsArgument(int argc, char** argv, int minimum) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (rows >= minimum) return rows;
    std::fprintf(stderr, "usage: %s [ROWS]  (at least %d)\n", argv[0], minimum);
    return -1;
}

// Handles events until the window's filler has appended every row.
inline void waitUntilFilled(ResultsWindow& window) {
    while (window.controller().filling()) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QApplication::processEvents();
}

}  // namespace lanjing::bench
