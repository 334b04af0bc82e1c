// Benchmark of the results list's selection helpers, the selection summary, the copy of the
// selected paths and the exports on a large list of real files, on real widgets (offscreen)
// with the Qt window runtime. Prints the time of each, from the call to the selection shown
// (the summary in the status label included).
//
//   bench_qt_results_helpers [ROWS]      (100000 by default; ROWS files are made in a temp folder)
#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QTableWidget>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "job/control_names.h"
#include "platform/qt_window_runtime.h"
#include "results_bench.h"
#include "ui/results/path_clipboard.h"

namespace {

using namespace lanjing;
using Clock = std::chrono::steady_clock;

// rows files in folders of 1000, pairs of rows in one group, modification times spread.
FileEntries makeFiles(const std::filesystem::path& root, int rows) {
    FileEntries entries;
    entries.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        const std::filesystem::path folder = root / ("folder " + std::to_string(i / 1000));
        if (i % 1000 == 0) std::filesystem::create_directories(folder);
        const std::string path = (folder / ("file " + std::to_string(i) + ".bin")).string();
        std::ofstream(path) << "same";
        const timespec times[2] = {{1700000000 + (i * 7919) % 100000, 0}, {1700000000 + (i * 7919) % 100000, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        entries.push_back(FileEntry{path, 1048576 + i / 2, 2, std::to_string(i / 2 + 1)});
    }
    return entries;
}

double cpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = bench::rowsArgument(argc, argv, 4);
    if (rows < 0) return 2;
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "lanjing-bench-helpers";
    std::filesystem::remove_all(root);
    std::printf("making %d files ...\n", rows);
    std::fflush(stdout);

    AppState state;
    state.duplicates = makeFiles(root, rows);
    QtWindowRuntime runtime;
    bench::NoShell shell;
    ResultsWindow window(nullptr, state, runtime, shell);
    window.show();
    bench::waitUntilFilled(window);
    ResultsController& controller = window.controller();
    QTableWidget& list = *window.list();

    using Format = ResultsController::ExportFormat;
    const std::string csv = (root / "list.csv").string();
    const std::string json = (root / "list.json").string();
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"每组保留第一项，选中其余", [&] { controller.selectAllButFirst(); }},
        {"每组保留最新的，选中其余", [&] { controller.selectAllButNewest(); }},
        {"每组保留最旧的，选中其余", [&] { controller.selectAllButOldest(); }},
        {"每组保留路径最短的，选中其余", [&] { controller.selectAllButShortestPath(); }},
        {"Ctrl+C of the 50,000 rows selected", [&] {
             QGuiApplication::clipboard()->setMimeData(pathsMimeData(controller.selectedPaths()));
         }},
        {"保留此项，选中本组其余 (row 0)", [&] { controller.setClickedRow(0); controller.keepClickedSelectRest(); }},
        {"选中此文件夹中的重复文件 (row 0)", [&] { controller.setClickedRow(0); controller.selectClickedFolder(); }},
        {"取消全部选择", [&] { controller.clearSelection(); }},
        {"select all by hand (the summary alone)", [&] { list.selectAll(); }},
        {"导出列表… (CSV, without the dialog)", [&] { controller.exportList(csv, Format::Csv); }},
        {"导出为 JSON… (without the dialog)", [&] { controller.exportList(json, Format::Json); }},
    };
    std::printf("%d rows in %d groups of two\n\n", rows, rows / 2);
    for (const Case& c : cases) {
        // The first selection helper runs with nothing selected, later ones replace a selection.
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        c.run();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuStart;
        QApplication::processEvents();  // the repaint that follows
        std::printf("  %-44s %8.3f s wall %8.3f s CPU   %6zu selected\n", c.name, seconds, cpu,
                    runtime.selectedRows(controls::kResultsList).size());
        std::fflush(stdout);
    }
    std::printf("\nstatus label: %s\n", runtime.caption(controls::kResultsStatus).c_str());
    std::filesystem::remove_all(root);
    return 0;
}
