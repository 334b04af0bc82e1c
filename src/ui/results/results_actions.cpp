// The actions on the rows of the results list: the popup menu, opening a file, showing it in
// its folder, moving the selected files to the trash, and the refresh with F5.
#include <map>
#include <vector>

#include "job/control_names.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/window_runtime.h"
#include "ui/results/refresh_rows.h"
#include "ui/results/result_texts.h"
#include "ui/results/results_controller.h"

namespace lanjing {

namespace {

constexpr const char* kList = controls::kResultsList;
// Paths named one by one in the message about files that stayed; the rest are counted.
constexpr std::size_t kFailuresListed = 20;

std::string failureMessage(const std::vector<std::string>& failed) {
    std::string text = "以下文件未能移到回收站，仍保留在原处：";
    for (std::size_t i = 0; i < failed.size() && i < kFailuresListed; ++i) text += "\n" + failed[i];
    if (failed.size() > kFailuresListed)
        text += "\n……以及另外 " + std::to_string(failed.size() - kFailuresListed) + " 个文件";
    return text;
}

std::string openFailedMessage(const std::string& path) { return "没有能打开这个文件的程序，或者打开失败：\n" + path; }

std::string revealFailedMessage(const std::string& path) { return "无法打开文件所在的文件夹：\n" + splitPath(path).folder; }

}  // namespace

std::string trashQuestion(std::size_t fileCount, std::size_t groupsWithoutCopy) {
    std::string text = "确定要将选中的 " + std::to_string(fileCount) + " 个文件移到回收站吗？";
    if (groupsWithoutCopy > 0) text += "\n其中 " + std::to_string(groupsWithoutCopy) + " 组的文件将不再保留任何副本！";
    return text;
}

std::string trashedText(std::size_t trashedCount, int rowsLeft) {
    return "已移到回收站 " + std::to_string(trashedCount) + " 个文件，剩余 " + std::to_string(rowsLeft) + " 项";
}

std::string ResultsController::rowPath(int row) {
    return window_.cellText(kList, row, kFolderColumn) + window_.cellText(kList, row, kNameColumn);
}

std::string ResultsController::currentRowPath() {
    const int row = window_.currentRow(kList);
    return row < 0 ? std::string() : rowPath(row);
}

void ResultsController::onResultsRightClick() {
    if (window_.rowCount(kList) > 0 && popupMenu_) popupMenu_();
}

void ResultsController::onOpenFile() {
    if (window_.rowCount(kList) == 0) return;
    const std::string path = currentExistingPath();
    if (path.empty()) return;
    shell_.openWithDefaultProgram(path, whileAlive([this, path] { window_.messageBox(openFailedMessage(path), kBoxOk); }));
}

// The exact path: on Linux a blank at either end is part of the name.
void ResultsController::onOpenLocation() {
    const std::string path = currentExistingPath();
    if (path.empty()) return;
    shell_.revealInFolder(path, whileAlive([this, path] { window_.messageBox(revealFailedMessage(path), kBoxOk); }));
}

std::string ResultsController::currentExistingPath() {
    const std::string path = currentRowPath();
    if (path.empty() || pathExists(path)) return path;
    window_.messageBox(fileGoneMessage(path), kBoxOk);
    return std::string();
}

ShellFailure ResultsController::whileAlive(std::function<void()> action) {
    return [alive = std::weak_ptr<int>(alive_), action = std::move(action)] {
        if (alive.lock()) action();
    };
}

void ResultsController::onDeleteToRecycleBin() {
    const std::vector<int> rows = window_.selectedRows(kList);
    if (rows.empty()) return;
    std::vector<std::string> paths;
    paths.reserve(rows.size());
    for (const int row : rows) paths.push_back(rowPath(row));

    // Groups whose every remaining row is selected would lose their last copy.
    std::map<std::string, std::pair<std::size_t, std::size_t>> groups;  // group -> rows, selected rows
    const int rowCount = window_.rowCount(kList);
    for (int row = 0; row < rowCount; ++row) ++groups[window_.cellText(kList, row, kGroupColumn)].first;
    for (const int row : rows) ++groups[window_.cellText(kList, row, kGroupColumn)].second;
    std::size_t groupsWithoutCopy = 0;
    for (const auto& [group, counts] : groups)
        if (counts.second > 0 && counts.second == counts.first) ++groupsWithoutCopy;

    // A question that would leave a group without a copy answers No to a stray Enter.
    const int kind = groupsWithoutCopy > 0 ? kBoxYesNo | kBoxDefaultSecond : kBoxYesNo;
    if (window_.messageBox(trashQuestion(paths.size(), groupsWithoutCopy), kind) != kBoxAnswerOk) return;

    const std::vector<std::string> failed = shell_.moveToTrash(paths);
    // The rows of the files that are gone now, removed together; rows appended meanwhile come
    // after them, so the indexes still hold.
    std::vector<int> gone;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!pathExists(paths[i])) gone.push_back(rows[i]);
    if (!gone.empty()) window_.deleteRows(kList, gone);
    window_.setCaption(controls::kResultsStatus, trashedText(gone.size(), window_.rowCount(kList)));
    if (!failed.empty()) window_.messageBox(failureMessage(failed), kBoxOk);
}

void ResultsController::onResultsKeyDown(int key) {
    if (window_.rowCount(kList) == 0) return;
    if (key == kKeyDelete) onDeleteToRecycleBin();
    else if (key == kKeyF5) refreshResults();
}

void ResultsController::refreshResults() {
    // The rows present now: rows that the filler appends later are left alone. The rows whose
    // file is gone and then those left without a partner of their group are worked out on a
    // copy and removed from the list in one go.
    const int count = window_.rowCount(kList);
    std::vector<bool> fileGone(static_cast<std::size_t>(count));
    std::vector<std::string> groups(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        fileGone[row] = !pathExists(rowPath(row));
        if (!fileGone[row]) groups[row] = window_.cellText(kList, row, kGroupColumn);
    }
    const std::vector<int> rows = rowsRemovedByRefresh(fileGone, groups);
    if (!rows.empty()) window_.deleteRows(kList, rows);
    window_.setCaption(controls::kResultsStatus,
                       "刷新完毕，共有 " + std::to_string(window_.rowCount(kList)) + " 项");
}

}  // namespace lanjing
