// The selection helpers of the results list, the selection summary, the paths of the selected
// rows and the export of the list. The helpers read the list's columns in one call each and
// select in one call, so that they stay quick on lists of 100,000 rows.
#include <sys/stat.h>

#include "app/app_state.h"
#include "job/control_names.h"
#include "platform/window_runtime.h"
#include "ui/results/keep_one.h"
#include "ui/results/list_export.h"
#include "ui/results/result_texts.h"
#include "ui/results/results_controller.h"

namespace lanjing {

namespace {

constexpr const char* kList = controls::kResultsList;
// Up to this many selected rows the summary reads their cells one by one; more read the column.
constexpr std::size_t kCellsReadOneByOne = 200;

}  // namespace

// Each of the three columns comes back in a single call instead of one call per cell. With
// withFiles, every row's path (folder text followed by name text) is also checked on disk.
std::vector<HelperRow> ResultsController::helperRows(bool withFiles) {
    std::vector<std::string> groups = window_.columnTexts(kList, kGroupColumn);
    std::vector<std::string> folders = window_.columnTexts(kList, kFolderColumn);
    std::vector<std::string> names = window_.columnTexts(kList, kNameColumn);
    // Rows appended between two of the reads are left for the next use.
    const std::size_t count = std::min({groups.size(), folders.size(), names.size()});
    std::vector<HelperRow> rows(count);
    for (std::size_t row = 0; row < count; ++row) {
        HelperRow& entry = rows[row];
        entry.group = std::move(groups[row]);
        entry.folder = std::move(folders[row]);
        entry.name = std::move(names[row]);
        if (!withFiles) continue;
        // Zero-initialised so that a failed lstat leaves a modification time of 0 rather than
        // leftover bytes.
        struct stat info {};
        // lstat looks at the link itself, not its target, so a symbolic link whose target is gone
        // still counts as existing.
        entry.exists = ::lstat((entry.folder + entry.name).c_str(), &info) == 0;
        // Seconds and nanoseconds are folded into one count, e.g. tv_sec 2 and tv_nsec 500 give
        // 2000000500.
        entry.mtimeNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    return rows;
}

// The rows, with their existence and times, go to rowsBesidesTheKeptOne together with the
// comparator. Its result replaces the whole selection in one call.
void ResultsController::selectKeepingOne(bool (*better)(const HelperRow&, const HelperRow&)) {
    window_.selectRows(kList, rowsBesidesTheKeptOne(helperRows(true), better));
}

// The four keep-one helpers differ only in the comparator they pass.
void ResultsController::selectAllButFirst() { selectKeepingOne(neverBetter); }
void ResultsController::selectAllButNewest() { selectKeepingOne(newer); }
void ResultsController::selectAllButOldest() { selectKeepingOne(older); }
void ResultsController::selectAllButShortestPath() { selectKeepingOne(shorterPath); }

void ResultsController::setClickedRow(int row) { clickedRow_ = row; }

int ResultsController::clickedOrCurrentRow() {
    // A clicked row that no longer lies inside the list (or -1) falls back to the list's current
    // row.
    return clickedRow_ >= 0 && clickedRow_ < window_.rowCount(kList) ? clickedRow_ : window_.currentRow(kList);
}

void ResultsController::keepClickedSelectRest() {
    const int clicked = clickedOrCurrentRow();
    if (clicked < 0) return;
    const std::vector<HelperRow> rows = helperRows(true);
    // The list can change between the two reads, so an index past the rows read does nothing.
    if (clicked >= static_cast<int>(rows.size())) return;
    // Keeping a file that is gone would leave the group with no copy at all.
    if (!rows[clicked].exists) {
        window_.messageBox(fileGoneMessage(rows[clicked].folder + rows[clicked].name), kBoxOk);
        return;
    }
    window_.selectRows(kList, restOfGroup(rows, clicked));
}

void ResultsController::selectClickedFolder() {
    const int clicked = clickedOrCurrentRow();
    // No file checks are needed here, because matching only compares the folder texts.
    if (clicked >= 0) window_.selectRows(kList, rowsInFolder(helperRows(false), clicked));
}

// An empty row list clears the selection.
void ResultsController::clearSelection() { window_.selectRows(kList, {}); }

const std::unordered_map<std::string, std::int64_t>& ResultsController::groupSizes() {
    // Built lazily on first use; emplace keeps the first size seen for each group. While
    // duplicates is empty the map stays empty, and it is rebuilt on each call.
    if (groupSizes_.empty())
        for (const FileEntry& entry : state_.duplicates) groupSizes_.emplace(entry.group, entry.size);
    return groupSizes_;
}

void ResultsController::onSelectionChanged() {
    const std::vector<int> rows = window_.selectedRows(kList);
    const auto& sizes = groupSizes();
    std::vector<std::string> groups;
    // Example: 150 selected rows mean 150 cellText calls, while 5,000 selected rows mean a single
    // read of the whole group column.
    if (rows.size() > kCellsReadOneByOne) groups = window_.columnTexts(kList, kGroupColumn);
    std::int64_t bytes = 0;
    for (const int row : rows) {
        const std::string group = groups.empty() ? window_.cellText(kList, row, kGroupColumn)
                                  : row < static_cast<int>(groups.size()) ? groups[row] : std::string();
        // Groups missing from the map add 0 bytes.
        if (const auto size = sizes.find(group); size != sizes.end()) bytes += size->second;
    }
    window_.setCaption(controls::kResultsStatus,
                       "已选中 " + std::to_string(rows.size()) + " 个文件，共 " + sizeText(bytes));
}

std::vector<std::string> ResultsController::selectedPaths() {
    std::vector<std::string> paths;
    const std::vector<int> rows = window_.selectedRows(kList);
    // Returning here skips the two column reads when nothing is selected.
    if (rows.empty()) return paths;
    const std::vector<std::string> folders = window_.columnTexts(kList, kFolderColumn);
    const std::vector<std::string> names = window_.columnTexts(kList, kNameColumn);
    for (const int row : rows)
        if (row < static_cast<int>(folders.size()) && row < static_cast<int>(names.size()))
            paths.push_back(folders[row] + names[row]);
    return paths;
}

bool ResultsController::exportList(const std::string& path, ExportFormat format) {
    const std::vector<HelperRow> rows = helperRows(false);
    const auto& sizes = groupSizes();
    std::vector<ExportRow> list;
    list.reserve(rows.size());
    for (const HelperRow& row : rows) {
        const auto size = sizes.find(row.group);
        // A group missing from the map is exported with size 0.
        list.push_back(ExportRow{row.group, size == sizes.end() ? 0 : size->second, row.folder + row.name});
    }
    const std::string error = writeFileWhole(path, format == ExportFormat::Csv ? csvText(list) : jsonText(list));
    // An empty error text means the write succeeded.
    if (error.empty()) return true;
    window_.messageBox("导出失败，列表没有写入：" + error + "\n" + path, kBoxOk);
    return false;
}

}  // namespace lanjing
