// The refresh and the removal of trashed rows take their rows off the list in one call, and the
// rows left are those of the walk that deletes row by row as it visits them (the walk is kept
// here as the reference), on real files and the recording window.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "job/control_names.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "support/recording_window.h"
#include "support/temp_tree.h"
#include "ui/results/results_controller.h"

namespace lanjing::testing {
namespace {

constexpr const char* kList = controls::kResultsList;

std::string rowPath(RecordingWindow& window, int row) {
    return window.cellText(kList, row, 2) + window.cellText(kList, row, 0);
}

// The refresh as a walk that deletes each row as it is visited.
void refreshRowByRow(RecordingWindow& window) {
    for (int row = window.rowCount(kList) - 1; row >= 0; --row)
        if (!pathExists(rowPath(window, row))) window.deleteRow(kList, row);
    for (int row = window.rowCount(kList) - 1; row >= 0; --row) {
        const std::string group = window.cellText(kList, row, 3);
        if (group != window.cellText(kList, row + 1, 3) && group != window.cellText(kList, row - 1, 3))
            window.deleteRow(kList, row);
    }
}

// After trashing: a walk over the selected rows from the last to the first that deletes the
// row of each file now gone.
void removeTrashedRowByRow(RecordingWindow& window, const std::vector<int>& selected,
                           const std::vector<std::string>& paths) {
    for (std::size_t i = paths.size(); i-- > 0;)
        if (!pathExists(paths[i])) window.deleteRow(kList, selected[i]);
}

// Trashing deletes the files, except those it is told to keep.
class DeletingShell : public Shell {
public:
    std::set<std::string> keep;
    void openWithDefaultProgram(const std::string&, ShellFailure) override {}
    void revealInFolder(const std::string&, ShellFailure) override {}
    std::vector<std::string> moveToTrash(const std::vector<std::string>& paths) override {
        std::vector<std::string> failed;
        for (const std::string& path : paths) {
            if (keep.count(path)) {
                failed.push_back(path);
            } else {
                std::filesystem::remove(path);
            }
        }
        return failed;
    }
};

// Rows of the recording window, every column.
std::vector<Row> rowsOf(RecordingWindow& window) {
    std::vector<Row> rows;
    for (int row = 0; row < window.rowCount(kList); ++row) {
        Row cells;
        for (int column = 0; column < 4; ++column) cells.push_back(window.cellText(kList, row, column));
        rows.push_back(cells);
    }
    return rows;
}

std::vector<std::string> groupsOf(RecordingWindow& window) {
    std::vector<std::string> groups;
    for (const Row& row : rowsOf(window)) groups.push_back(row[3]);
    return groups;
}

int rowDeletionCalls(RecordingWindow& window) {
    int count = 0;
    for (const std::string& call : window.calls()) {
        if (call.rfind("delete rows ", 0) == 0) ++count;
        EXPECT_NE(call.rfind("delete " + std::string(kList), 0), 0u) << "a single row deleted: " << call;
    }
    return count;
}

// Two lists of the same rows, one file per row named f<i>.bin, the files of the gone rows missing.
struct TwoLists {
    TwoLists(const std::vector<std::string>& groups, const std::set<int>& gone) {
        std::vector<Row> rows;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            if (!gone.count(static_cast<int>(i))) tree.writeFile(name, "same");
            rows.push_back({name, "4 字节", tree.root(), groups[i]});
        }
        batch.appendRows(kList, rows);
        reference.appendRows(kList, rows);
    }
    TempTree tree;
    RecordingWindow batch, reference;
    AppState state;
    DeletingShell shell;
    ResultsController controller{state, batch, shell, nullptr};
};

struct RefreshCase {
    const char* name;
    std::vector<std::string> groups;
    std::set<int> gone;  // rows whose file is missing
    std::vector<std::string> after;
};

TEST(RowRemoval, RefreshRemovesInOneCallTheRowsOfTheRowByRowWalk) {
    const RefreshCase cases[] = {
        {"groups 1,1,2,3,3", {"1", "1", "2", "3", "3"}, {}, {"1", "1", "3", "3"}},
        {"groups 1,2,3", {"1", "2", "3"}, {}, {}},
        {"all in groups", {"1", "1", "1", "2", "2"}, {}, {"1", "1", "1", "2", "2"}},
        {"gone in the middle of a group", {"1", "1", "1", "2", "2", "2"}, {1, 4}, {"1", "1", "2", "2"}},
        {"gone in the middle of a group of two", {"1", "1", "1", "2", "2"}, {1}, {"1", "1", "2", "2"}},
        {"a pair whose partner is gone", {"1", "1", "2", "2"}, {1}, {"2", "2"}},
        {"partners gone in two groups", {"1", "1", "2", "2", "2"}, {1, 3}, {"2", "2"}},
        {"every file gone", {"1", "1", "2", "2"}, {0, 1, 2, 3}, {}},
        // Neighbours as they stand: once the lone 2 is gone, the first 1 meets the later ones.
        {"a lone row between one group", {"1", "2", "1", "1"}, {}, {"1", "1", "1"}},
        {"a group split by a gone row", {"1", "2", "1"}, {1}, {"1", "1"}},
        {"lone rows at both ends", {"1", "2", "2", "3"}, {}, {"2", "2"}},
        {"singles between pairs", {"1", "1", "2", "3", "3", "4", "5", "5", "6", "7", "7"}, {},
         {"1", "1", "3", "3", "5", "5", "7", "7"}},
        {"an empty list", {}, {}, {}},
    };
    for (const RefreshCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoLists lists(c.groups, c.gone);
        lists.controller.refreshResults();
        refreshRowByRow(lists.reference);

        EXPECT_EQ(rowsOf(lists.batch), rowsOf(lists.reference));
        EXPECT_EQ(groupsOf(lists.batch), c.after);
        const bool removes = c.after.size() < c.groups.size();
        EXPECT_EQ(rowDeletionCalls(lists.batch), removes ? 1 : 0);
        EXPECT_EQ(lists.batch.caption(controls::kResultsStatus),
                  "刷新完毕，共有 " + std::to_string(c.after.size()) + " 项");
    }
}

struct TrashCase {
    const char* name;
    std::vector<std::string> groups;
    std::vector<int> selected;
    std::set<int> kept;  // selected rows whose files the trash refuses
};

TEST(RowRemoval, TrashedRowsGoInOneCallAsInTheRowByRowWalk) {
    const TrashCase cases[] = {
        {"rows 2 and 5", {"1", "1", "2", "2", "3", "3"}, {2, 5}, {}},
        {"some files refused", {"1", "1", "2", "2", "3", "3"}, {0, 1, 3, 4}, {1, 4}},
        {"every row", {"1", "1", "2", "2"}, {0, 1, 2, 3}, {}},
        {"every second row of many", {"1", "1", "2", "2", "3", "3", "4", "4", "5", "5", "6", "6"},
         {0, 2, 4, 6, 8, 10}, {4}},
        {"every file refused", {"1", "1"}, {0, 1}, {0, 1}},
    };
    for (const TrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoLists lists(c.groups, {});
        std::vector<std::string> paths;
        for (const int row : c.selected) {
            paths.push_back(rowPath(lists.batch, row));
            if (c.kept.count(row)) lists.shell.keep.insert(paths.back());
        }
        lists.batch.selectRows(kList, c.selected);
        lists.reference.selectRows(kList, c.selected);

        lists.controller.onDeleteToRecycleBin();
        removeTrashedRowByRow(lists.reference, c.selected, paths);

        EXPECT_EQ(rowsOf(lists.batch), rowsOf(lists.reference));
        // The rows that stay selected are those whose files stayed.
        EXPECT_EQ(lists.batch.selectedRows(kList), lists.reference.selectedRows(kList));
        EXPECT_EQ(lists.batch.rowCount(kList), static_cast<int>(c.groups.size() - c.selected.size() + c.kept.size()));
        EXPECT_EQ(rowDeletionCalls(lists.batch), c.kept.size() < c.selected.size() ? 1 : 0);
    }
}

}  // namespace
}  // namespace lanjing::testing
