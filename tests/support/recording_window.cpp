// A window runtime for core tests that records calls and keeps control state in memory.
#include "support/recording_window.h"

#include <algorithm>

namespace lanjing::testing {

// Appends without locking: every caller already holds mutex_, so a new method that records must
// take the lock first, or it races with calls() and the other readers.
void RecordingWindow::record(std::string line) { calls_.push_back(std::move(line)); }

// Returns a copy made under the lock, so a test can read it while a worker thread keeps calling
// into this window.
std::vector<std::string> RecordingWindow::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}
std::vector<MessageBoxCall> RecordingWindow::messageBoxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}
std::vector<std::string> RecordingWindow::feedbackPosts() const {
    std::lock_guard lock(mutex_);
    return feedback_;
}
// Answers are used first in, first out by messageBox: after answerNextBox(a) and answerNextBox(b),
// the first box returns a, the second b, and a third returns kBoxAnswerOk.
void RecordingWindow::answerNextBox(int answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}
// Replaces any earlier hook; messageBox copies it out and runs the copy without holding the lock.
void RecordingWindow::onMessageBox(std::function<void(const MessageBoxCall&)> hook) {
    std::lock_guard lock(mutex_);
    boxHook_ = std::move(hook);
}

void RecordingWindow::setCaption(const std::string& control, const std::string& text) {
    std::lock_guard lock(mutex_);
    captions_[control] = text;
    record("caption " + control + " " + text);
}
// operator[] inserts a blank entry for a control never set, so this returns "". The getters below
// that also use operator[] return false, 0 or a default Rect in the same case. No getter records a
// line; only changes do.
std::string RecordingWindow::caption(const std::string& control) {
    std::lock_guard lock(mutex_);
    return captions_[control];
}
void RecordingWindow::setDisabled(const std::string& control, bool disabled) {
    std::lock_guard lock(mutex_);
    disabled_[control] = disabled;
    record("disabled " + control + " " + (disabled ? "1" : "0"));
}
bool RecordingWindow::isDisabled(const std::string& control) {
    std::lock_guard lock(mutex_);
    return disabled_[control];
}
void RecordingWindow::setAlignment(const std::string& label, int alignment) {
    std::lock_guard lock(mutex_);
    alignments_[label] = alignment;
    record("alignment " + label + " " + std::to_string(alignment));
}
int RecordingWindow::alignment(const std::string& label) {
    std::lock_guard lock(mutex_);
    return alignments_[label];
}
void RecordingWindow::setTimerPeriod(const std::string& timer, int milliseconds) {
    std::lock_guard lock(mutex_);
    timers_[timer] = milliseconds;
    record("timer " + timer + " " + std::to_string(milliseconds));
}
int RecordingWindow::timerPeriod(const std::string& timer) {
    std::lock_guard lock(mutex_);
    return timers_[timer];
}
Rect RecordingWindow::geometry(const std::string& control) {
    std::lock_guard lock(mutex_);
    return geometries_[control];
}
// Negative sizes are stored as 0, so Rect{5, 5, -3, 10} is kept as {5, 5, 0, 10}. The recorded
// line names only the control, not the numbers.
void RecordingWindow::setGeometry(const std::string& control, const Rect& rect) {
    std::lock_guard lock(mutex_);
    geometries_[control] = Rect{rect.left, rect.top, std::max(0, rect.width), std::max(0, rect.height)};
    record("geometry " + control);
}
// Sizes come only from setClientSize; a window never set reads as 0 wide and 0 high.
int RecordingWindow::clientWidth(const std::string& window) {
    std::lock_guard lock(mutex_);
    return clientSizes_[window].first;
}
int RecordingWindow::clientHeight(const std::string& window) {
    std::lock_guard lock(mutex_);
    return clientSizes_[window].second;
}
void RecordingWindow::setClientSize(const std::string& window, int width, int height) {
    std::lock_guard lock(mutex_);
    clientSizes_[window] = {width, height};
}

// Uses find rather than operator[], so a combo never selected reads as -1 and gains no entry.
int RecordingWindow::comboSelection(const std::string& combo) {
    std::lock_guard lock(mutex_);
    auto found = comboSelections_.find(combo);
    return found == comboSelections_.end() ? -1 : found->second;
}
void RecordingWindow::setComboSelection(const std::string& combo, int index) {
    std::lock_guard lock(mutex_);
    comboSelections_[combo] = index;
    record("combo " + combo + " " + std::to_string(index));
}
// With values {7, 9}, index 1 gives 9, while index 2 or -1 gives -1. A combo without values also
// gives -1.
std::int64_t RecordingWindow::comboItemValue(const std::string& combo, int index) {
    std::lock_guard lock(mutex_);
    const auto& values = comboValues_[combo];
    return index >= 0 && index < static_cast<int>(values.size()) ? values[index] : -1;
}
void RecordingWindow::setComboValues(const std::string& combo, std::vector<std::int64_t> values) {
    std::lock_guard lock(mutex_);
    comboValues_[combo] = std::move(values);
}

int RecordingWindow::checkListCount(const std::string& list) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(checkLists_[list].size());
}
std::string RecordingWindow::checkListText(const std::string& list, int item) {
    std::lock_guard lock(mutex_);
    const auto& items = checkLists_[list];
    return item >= 0 && item < static_cast<int>(items.size()) ? items[item].text : std::string();
}
void RecordingWindow::checkListAppend(const std::string& list, const std::string& text) {
    std::lock_guard lock(mutex_);
    checkLists_[list].push_back({text});
    record("append " + list + " " + text);
}
bool RecordingWindow::isChecked(const std::string& list, int item) {
    std::lock_guard lock(mutex_);
    const auto& items = checkLists_[list];
    return item >= 0 && item < static_cast<int>(items.size()) && items[item].checked;
}
// Silently does nothing, and records nothing, for an item out of range or one made untickable.
void RecordingWindow::setChecked(const std::string& list, int item, bool checked) {
    std::lock_guard lock(mutex_);
    auto& items = checkLists_[list];
    if (item >= 0 && item < static_cast<int>(items.size()) && items[item].tickable) items[item].checked = checked;
}
// The position is clamped into 0..size: with 3 items, inserting at 10 appends at 3 and inserting
// at -2 puts the item first. The recorded line shows the clamped position. A new item starts
// unchecked and tickable, from CheckItem's defaults.
void RecordingWindow::checkListInsert(const std::string& list, int item, const std::string& text) {
    std::lock_guard lock(mutex_);
    auto& items = checkLists_[list];
    const int at = std::clamp(item, 0, static_cast<int>(items.size()));
    items.insert(items.begin() + at, CheckItem{text});
    record("insert " + list + " " + std::to_string(at) + " " + text);
}
// An index out of range changes nothing and records nothing.
void RecordingWindow::checkListRemove(const std::string& list, int item) {
    std::lock_guard lock(mutex_);
    auto& items = checkLists_[list];
    if (item < 0 || item >= static_cast<int>(items.size())) return;
    items.erase(items.begin() + item);
    record("remove " + list + " " + std::to_string(item));
}
// Clears the tick in both directions, so an item made tickable again starts unchecked.
void RecordingWindow::setTickable(const std::string& list, int item, bool tickable) {
    std::lock_guard lock(mutex_);
    auto& items = checkLists_[list];
    if (item < 0 || item >= static_cast<int>(items.size())) return;
    items[item].tickable = tickable;
    items[item].checked = false;
    record("tickable " + list + " " + std::to_string(item) + " " + (tickable ? "1" : "0"));
}
bool RecordingWindow::isTickable(const std::string& list, int item) {
    std::lock_guard lock(mutex_);
    const auto& items = checkLists_[list];
    return item >= 0 && item < static_cast<int>(items.size()) && items[item].tickable;
}

int RecordingWindow::rowCount(const std::string& view) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_[view].size());
}
std::string RecordingWindow::cellText(const std::string& view, int row, int column) {
    std::lock_guard lock(mutex_);
    const auto& rows = rows_[view];
    if (row < 0 || row >= static_cast<int>(rows.size())) return std::string();
    const Row& cells = rows[row];
    return column >= 0 && column < static_cast<int>(cells.size()) ? cells[column] : std::string();
}
// Only an existing row can be set. A short row grows with empty cells: a 2-cell row set at column
// 4 becomes 5 cells, with cells 2 and 3 empty. Nothing is recorded.
void RecordingWindow::setCellText(const std::string& view, int row, int column, const std::string& text) {
    std::lock_guard lock(mutex_);
    auto& rows = rows_[view];
    if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0) return;
    if (static_cast<int>(rows[row].size()) <= column) rows[row].resize(column + 1);
    rows[row][column] = text;
}
// The recorded line gives only how many rows were added, not their text.
void RecordingWindow::appendRows(const std::string& view, const std::vector<Row>& rows) {
    std::lock_guard lock(mutex_);
    auto& target = rows_[view];
    target.insert(target.end(), rows.begin(), rows.end());
    record("rows " + view + " " + std::to_string(rows.size()));
}
// Keeps the selection in step with the rows. The deleted row leaves the selection, and higher
// selected rows move down one: with {1, 3, 5} selected, deleting row 3 leaves {1, 4}.
void RecordingWindow::deleteRow(const std::string& view, int row) {
    std::lock_guard lock(mutex_);
    auto& rows = rows_[view];
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    rows.erase(rows.begin() + row);
    auto& selected = selections_[view];
    std::erase(selected, row);
    for (int& index : selected)
        if (index > row) --index;
    record("delete " + view + " " + std::to_string(row));
}
// Rows out of range are dropped, and the rest are sorted and deduplicated, so {4, 1, 4, 9} on 5
// rows is recorded as "delete rows view 1 4". The line is recorded even when no row is left to
// delete.
void RecordingWindow::deleteRows(const std::string& view, const std::vector<int>& rowsToDelete) {
    std::lock_guard lock(mutex_);
    auto& rows = rows_[view];
    std::vector<int> doomed;
    for (const int row : rowsToDelete)
        if (row >= 0 && row < static_cast<int>(rows.size())) doomed.push_back(row);
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    std::string line = "delete rows " + view;
    for (const int row : doomed) line += " " + std::to_string(row);
    record(std::move(line));
    // Erases from the highest index down, so each erase leaves the lower indices still to be
    // erased where they were.
    for (auto row = doomed.rbegin(); row != doomed.rend(); ++row) rows.erase(rows.begin() + *row);
    // Selected rows that stay move up by the number of deleted rows above them.
    auto& selected = selections_[view];
    std::vector<int> kept;
    for (const int row : selected) {
        // The distance to lower_bound counts the deleted rows below this one. With {1, 4} deleted
        // and {0, 2, 4, 6} selected, 0 stays 0, 2 becomes 1, 4 is dropped and 6 becomes 4.
        const auto above = std::lower_bound(doomed.begin(), doomed.end(), row);
        if (above == doomed.end() || *above != row) kept.push_back(row - static_cast<int>(above - doomed.begin()));
    }
    selected = std::move(kept);
}
std::vector<int> RecordingWindow::selectedRows(const std::string& view) {
    std::lock_guard lock(mutex_);
    return selections_[view];
}
// selectRows sorts, so this is the lowest selected row; -1 when nothing is selected.
int RecordingWindow::currentRow(const std::string& view) {
    std::lock_guard lock(mutex_);
    const auto& selected = selections_[view];
    return selected.empty() ? -1 : selected.front();
}
// Sorted but neither deduplicated nor checked against rowCount, and not recorded.
void RecordingWindow::selectRows(const std::string& view, std::vector<int> rows) {
    std::lock_guard lock(mutex_);
    std::sort(rows.begin(), rows.end());
    selections_[view] = std::move(rows);
}
// A width never set reads as 0, and the read adds an entry for it.
int RecordingWindow::columnWidth(const std::string& view, int column) {
    std::lock_guard lock(mutex_);
    return columnWidths_[view][column];
}
void RecordingWindow::setColumnWidth(const std::string& view, int column, int width) {
    std::lock_guard lock(mutex_);
    columnWidths_[view][column] = width;
}

// The lock is released while the hook runs, so the hook may call back into this window, and a
// worker held inside it does not block the test. The box is already listed in messageBoxes() by
// then. The lock is then taken again to take the next queued answer.
int RecordingWindow::messageBox(const std::string& text, int kind, const std::string& title) {
    std::function<void(const MessageBoxCall&)> hook;
    MessageBoxCall call{text, kind, title};
    {
        std::lock_guard lock(mutex_);
        boxes_.push_back(call);
        record("box " + text);
        hook = boxHook_;
    }
    if (hook) hook(call);
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return kBoxAnswerOk;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}
void RecordingWindow::postFeedback(const std::string& label) {
    std::lock_guard lock(mutex_);
    feedback_.push_back(label);
    record("feedback " + label);
}

// Records only the byte count: a 44-byte wave records "wave 44".
void RecordingWindow::playWave(const std::vector<std::uint8_t>& wave) {
    std::lock_guard lock(mutex_);
    record("wave " + std::to_string(wave.size()));
}
void RecordingWindow::playMusicFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    record("music " + path);
}
void RecordingWindow::stopSound() {
    std::lock_guard lock(mutex_);
    record("stop sound");
}
void RecordingWindow::beep() {
    std::lock_guard lock(mutex_);
    record("beep");
}

}  // namespace lanjing::testing
