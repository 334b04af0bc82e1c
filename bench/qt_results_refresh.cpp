// Benchmark of the results list on a large list: the refresh (F5), the removal of the rows of
// trashed files, and the runtime's removal of many rows alone, on real widgets (offscreen) with
// the Qt window runtime. Prints the time of each case.
//
//   bench_qt_results_refresh [ROWS]      (100000 by default)
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "job/control_names.h"
#include "platform/qt_table_rows.h"
#include "platform/qt_window_runtime.h"
#include "results_bench.h"
#include "ui/results/results_controller.h"
#include "ui/results/results_window.h"

namespace {

using namespace lanjing;
using Clock = std::chrono::steady_clock;

// One scenario, either a refresh or a delete. group and present are called once per row to build
// the entries, and expectedRows is checked after the action.
struct Case {
    const char* name;
    // For row i: its group text and whether its file is there.
    std::function<std::string(int)> group;
    std::function<bool(int)> present;
    int expectedRows;               // rows left afterwards
    bool deleteEveryOther = false;  // select every second row and delete instead of refreshing
};

// Each case builds its own state and window, so no case sees another's rows. Present rows all
// share one real four-byte file, which matches the entry size of 4. Absent rows get a unique name
// under the folder that is never created.
double run(const Case& c, int rows, const std::string& present, const std::string& folder) {
    AppState state;
    state.duplicates.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i)
        state.duplicates.push_back(FileEntry{c.present(i) ? present : folder + "gone-" + std::to_string(i) + ".bin",
                                             4, 2, c.group(i)});
    QtWindowRuntime runtime;
    bench::NoShell shell;
    ResultsWindow window(nullptr, state, runtime, shell);
    window.show();
    bench::waitUntilFilled(window);

    // Answers the question before trashing at once.
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) box->button(QMessageBox::Yes)->click();
    });

    QTableWidget& list = *window.list();
    if (c.deleteEveryOther) {
        list.clearSelection();
        // The even rows (0, 2, 4, …) across all columns go into one QItemSelection, which is
        // applied with a single select call.
        QItemSelection selection;
        for (int row = 0; row < rows; row += 2)
            selection.select(list.model()->index(row, 0), list.model()->index(row, list.columnCount() - 1));
        list.selectionModel()->select(selection, QItemSelectionModel::Select);
        answer.start();
    }
    // The clock starts only after the window is filled and the selection made. The repaint is
    // processed after the clock stops, so only the action is timed.
    const auto start = Clock::now();
    if (c.deleteEveryOther) {
        window.controller().onDeleteToRecycleBin();
    } else {
        window.controller().refreshResults();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    answer.stop();
    QApplication::processEvents();  // the repaint that follows
    // A row-count mismatch is only reported on stderr; the time is still returned and printed.
    if (list.rowCount() != c.expectedRows)
        std::fprintf(stderr, "%s: %d rows left, %d expected\n", c.name, list.rowCount(), c.expectedRows);
    return seconds;
}

struct RemovalCase {
    std::string name;
    std::function<bool(int)> removed;
};

// Times the removal of the rows on a list of the results window's settings: one deleteRows call
// of the Qt runtime, or deleteRow for each row from the last up.
std::pair<double, int> removeRows(const RemovalCase& c, int rows, bool selectEverySecondRow, bool rowByRow) {
    // Paths under /nonexistent, in folders of 100 rows, with rows paired into groups i/2+1 (rows 0
    // and 1 in group 1).
    AppState state;
    for (int i = 0; i < rows; ++i)
        state.duplicates.push_back(FileEntry{"/nonexistent/folder " + std::to_string(i / 100) + "/file " + std::to_string(i),
                                             1048576, 2, std::to_string(i / 2 + 1)});
    QtWindowRuntime runtime;
    bench::NoShell shell;
    ResultsWindow window(nullptr, state, runtime, shell);
    window.show();
    bench::waitUntilFilled(window);
    QTableWidget& list = *window.list();
    if (selectEverySecondRow) {
        QItemSelection selection;
        for (int row = 0; row < rows; row += 2)
            selection.select(list.model()->index(row, 0), list.model()->index(row, list.columnCount() - 1));
        list.selectionModel()->select(selection, QItemSelectionModel::Select);
    }

    std::vector<int> doomed;
    for (int i = 0; i < rows; ++i)
        if (c.removed(i)) doomed.push_back(i);
    const auto start = Clock::now();
    // The doomed indexes are ascending. Row by row they are deleted from the last one up, so each
    // remaining index still points at its original row; deleting from the top would shift every
    // later row.
    if (rowByRow) {
        for (auto row = doomed.rbegin(); row != doomed.rend(); ++row) runtime.deleteRow(controls::kResultsList, *row);
    } else {
        runtime.deleteRows(controls::kResultsList, doomed);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    QApplication::processEvents();
    return {seconds, list.rowCount()};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = bench::rowsArgument(argc, argv, 6);
    // A negative value from rowsArgument means an unusable argument, and the program exits with
    // status 2.
    if (rows < 0) return 2;

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "lanjing-bench-refresh";
    std::filesystem::create_directories(folder);
    const std::string present = (folder / "present.bin").string();
    std::ofstream(present) << "same";
    const std::string gonePrefix = folder.string() + "/";

    // rows rounded down to a multiple of three, so 100000 gives 99999. In the third case rows 0
    // and 1 form group 1 and row 2 is alone in group 2. The expected 66666 rows are the pairs;
    // single rows and any rows from thirds on vanish.
    const int thirds = rows / 3 * 3;
    const Case cases[] = {
        {"refresh, every file gone", [](int i) { return std::to_string(i / 2 + 1); }, [](int) { return false; }, 0},
        {"refresh, every file there, all in pairs", [](int i) { return std::to_string(i / 2 + 1); },
         [](int) { return true; }, rows / 2 * 2},
        {"refresh, every third row alone (groups 1,1,2,3,3,4,...)",
         [](int i) { return std::to_string(i / 3 * 2 + (i % 3 == 2 ? 2 : 1)); },
         [thirds](int i) { return i < thirds; }, thirds / 3 * 2},
        {"refresh, one file of every pair gone", [](int i) { return std::to_string(i / 2 + 1); },
         [](int i) { return i % 2 == 0; }, 0},
        {"delete every second row to the trash", [](int i) { return std::to_string(i / 2 + 1); },
         [](int) { return false; }, rows / 2, true},
    };

    std::printf("%d rows\n\nWhole actions, from the key to the status text:\n", rows);
    for (const Case& c : cases) {
        const double seconds = run(c, rows, present, gonePrefix);
        std::printf("  %-56s %9.3f s\n", c.name, seconds);
        std::fflush(stdout);
    }

    // Single rows spread evenly: as many as are still removed run by run, and one more.
    const int runs = kRowRunsRemovedOneByOne;
    auto spread = [rows](int count) {
        // step is rows divided by count, and the first count multiples of step are removed.
        // Example: 100000 rows and a count of 4 give rows 0, 25000, 50000 and 75000.
        return [count, step = rows / count](int i) { return i % step == 0 && i / step < count; };
    };
    const RemovalCase removals[] = {
        {"one row in the middle", [rows](int i) { return i == rows / 2; }},
        {std::to_string(runs) + " single rows (removed run by run)", spread(runs)},
        {std::to_string(runs + 1) + " single rows (rows compacted)", spread(runs + 1)},
        {"every third row", [](int i) { return i % 3 == 2; }},
        {"every second row", [](int i) { return i % 2 == 0; }},
        {"every row", [](int) { return true; }},
    };
    std::printf("\nRemoving rows alone: deleteRow row by row and deleteRows at once with no selection, and\n"
                "deleteRows at once with every second row selected:\n");
    std::printf("  %-44s %12s %12s %12s %10s\n", "rows removed", "row by row", "at once", "selected", "rows left");
    // Each removal case runs three times on fresh windows. Rows left comes from the at-once run
    // without a selection.
    for (const RemovalCase& c : removals) {
        const double oneByOne = removeRows(c, rows, false, true).first;
        const auto [atOnce, left] = removeRows(c, rows, false, false);
        const double selected = removeRows(c, rows, true, false).first;
        std::printf("  %-44s %10.3f s %10.3f s %10.3f s %10d\n", c.name.c_str(), oneByOne, atOnce, selected, left);
        std::fflush(stdout);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
