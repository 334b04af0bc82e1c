// The window runtime's controls: properties, the combo box, the check list and the list view,
// each found by object name and changed on the UI thread.
#include "platform/qt_window_runtime.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <set>

#include "platform/qt_control_lookup.h"
#include "platform/qt_table_rows.h"

namespace lanjing {

using qt::byteArray;
using qt::bytesOf;
using qt::find;
using qt::findControl;
using qt::itemBytes;
using qt::text;

namespace {

// Maps the runtime's alignment codes to Qt flags: 1 is centred, 2 is right, and every other value,
// including negative ones, falls back to left. alignment() reads the same codes back.
Qt::Alignment horizontalAlignment(int alignment) {
    switch (alignment) {
    case 1: return Qt::AlignHCenter;
    case 2: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

}  // namespace

// Properties.

void QtWindowRuntime::setCaption(const std::string& control, const std::string& caption) {
    // The lambda captures by reference. runOnUi waits until the work has run, or until a shutdown
    // guarantees it never will, so the captured arguments always outlive it. The control's type
    // picks what changes: a label's text, then a button's text, then a top-level window's title.
    // Any other control, or an unknown name, is left alone.
    runOnUi([&] {
        QObject* found = findControl(control);
        if (auto* label = qobject_cast<QLabel*>(found)) {
            // A caption is plain text: a path holding "<" must not turn into markup.
            if (label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
            label->setText(text(caption));
        } else if (auto* button = qobject_cast<QAbstractButton*>(found)) {
            button->setText(text(caption));
        } else if (auto* widget = qobject_cast<QWidget*>(found); widget && widget->isWindow()) {
            widget->setWindowTitle(text(caption));
        }
    });
}

// Checks control types in the same order as setCaption. The result is empty for an unknown
// control, and also when a shutdown releases the wait, because onUi then returns its neutral
// value.
std::string QtWindowRuntime::caption(const std::string& control) {
    return onUi(std::string(), [&] {
        QObject* found = findControl(control);
        if (auto* label = qobject_cast<QLabel*>(found)) return bytesOf(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(found)) return bytesOf(button->text());
        if (auto* widget = qobject_cast<QWidget*>(found); widget && widget->isWindow())
            return bytesOf(widget->windowTitle());
        return std::string();
    });
}

// The runtime speaks of "disabled", Qt of "enabled", so the flag is inverted.
void QtWindowRuntime::setDisabled(const std::string& control, bool disabled) {
    runOnUi([&] {
        if (auto* widget = find<QWidget>(control)) widget->setEnabled(!disabled);
    });
}

// A control that cannot be found reports false, meaning not disabled.
bool QtWindowRuntime::isDisabled(const std::string& control) {
    return onUi(false, [&] {
        auto* widget = find<QWidget>(control);
        return widget && !widget->isEnabled();
    });
}

// Only the horizontal bits change; the label's vertical alignment is masked out of the old value
// and kept.
void QtWindowRuntime::setAlignment(const std::string& labelName, int alignment) {
    runOnUi([&] {
        if (auto* label = find<QLabel>(labelName))
            label->setAlignment((label->alignment() & Qt::AlignVertical_Mask) | horizontalAlignment(alignment));
    });
}

// Centre is tested before right, so a label carrying both bits reports 1. Justified or left
// alignment reports 0.
int QtWindowRuntime::alignment(const std::string& labelName) {
    return onUi(0, [&] {
        auto* label = find<QLabel>(labelName);
        if (!label) return 0;
        const Qt::Alignment horizontal = label->alignment() & Qt::AlignHorizontal_Mask;
        if (horizontal & Qt::AlignHCenter) return 1;
        if (horizontal & Qt::AlignRight) return 2;
        return 0;
    });
}

// A zero or negative period stops the timer. A positive one starts it, or restarts it with its
// countdown reset even when the interval is unchanged.
void QtWindowRuntime::setTimerPeriod(const std::string& timerName, int milliseconds) {
    runOnUi([&] {
        auto* timer = find<QTimer>(timerName);
        if (!timer) return;
        if (milliseconds <= 0) {
            timer->stop();
        } else {
            timer->start(milliseconds);
        }
    });
}

// A stopped timer reports 0, even though it keeps its last interval, so that setTimerPeriod(name,
// 0) and this read agree.
int QtWindowRuntime::timerPeriod(const std::string& timerName) {
    return onUi(0, [&] {
        auto* timer = find<QTimer>(timerName);
        return timer && timer->isActive() ? timer->interval() : 0;
    });
}

// For a window the rectangle includes the window frame; for a child widget it is the plain
// geometry in its parent's coordinates. A missing control gives a zero rectangle.
Rect QtWindowRuntime::geometry(const std::string& control) {
    return onUi(Rect{}, [&] {
        auto* widget = find<QWidget>(control);
        if (!widget) return Rect{};
        const QRect outer = widget->isWindow() ? widget->frameGeometry() : widget->geometry();
        return Rect{outer.x(), outer.y(), outer.width(), outer.height()};
    });
}

// Negative sizes are clamped to 0 before use.
void QtWindowRuntime::setGeometry(const std::string& control, const Rect& rect) {
    runOnUi([&] {
        auto* widget = find<QWidget>(control);
        if (!widget) return;
        const int width = std::max(0, rect.width);
        const int height = std::max(0, rect.height);
        if (widget->isWindow()) {
            // The rectangle is the outer one: take the frame off for the client size.
            const QSize frame = widget->frameGeometry().size() - widget->size();
            widget->move(rect.left, rect.top);
            widget->resize(std::max(0, width - frame.width()), std::max(0, height - frame.height()));
        } else {
            widget->setGeometry(rect.left, rect.top, width, height);
        }
    });
}

// For a window this is the client area without its frame, unlike geometry(); a missing control
// gives 0.
int QtWindowRuntime::clientWidth(const std::string& window) {
    return onUi(0, [&] {
        auto* widget = find<QWidget>(window);
        return widget ? widget->width() : 0;
    });
}

int QtWindowRuntime::clientHeight(const std::string& window) {
    return onUi(0, [&] {
        auto* widget = find<QWidget>(window);
        return widget ? widget->height() : 0;
    });
}

// Combo box.

int QtWindowRuntime::comboSelection(const std::string& combo) {
    // Gives -1 both when the combo is missing and when nothing is selected.
    return onUi(-1, [&] {
        auto* box = find<QComboBox>(combo);
        return box ? box->currentIndex() : -1;
    });
}

void QtWindowRuntime::setComboSelection(const std::string& combo, int index) {
    runOnUi([&] {
        // An out-of-range index clears the selection (index -1) rather than being ignored.
        if (auto* box = find<QComboBox>(combo)) box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
    });
}

// The value is the item's UserRole data. A missing combo, a bad index or data that does not
// convert to an integer all give -1, so a stored -1 looks the same as a failure.
std::int64_t QtWindowRuntime::comboItemValue(const std::string& combo, int index) {
    return onUi(std::int64_t{-1}, [&]() -> std::int64_t {
        auto* box = find<QComboBox>(combo);
        if (!box || index < 0 || index >= box->count()) return -1;
        bool ok = false;
        const qint64 value = box->itemData(index, Qt::UserRole).toLongLong(&ok);
        return ok ? value : -1;
    });
}

// Check list: a QListWidget of checkable items, each keeping its text's exact bytes.

int QtWindowRuntime::checkListCount(const std::string& list) {
    return onUi(0, [&] {
        auto* widget = find<QListWidget>(list);
        return widget ? widget->count() : 0;
    });
}

std::string QtWindowRuntime::checkListText(const std::string& list, int item) {
    return onUi(std::string(), [&] {
        auto* widget = find<QListWidget>(list);
        return widget ? itemBytes(widget->item(item)) : std::string();
    });
}

// Two separate hops to the UI thread. Because checkListInsert clamps the row, a count that is
// stale or neutral still lands the item within the list.
void QtWindowRuntime::checkListAppend(const std::string& list, const std::string& itemText) {
    checkListInsert(list, checkListCount(list), itemText);
}

// A partially checked item counts as unchecked; a missing list or item gives false.
bool QtWindowRuntime::isChecked(const std::string& list, int item) {
    return onUi(false, [&] {
        auto* widget = find<QListWidget>(list);
        const QListWidgetItem* entry = widget ? widget->item(item) : nullptr;
        return entry && entry->checkState() == Qt::Checked;
    });
}

void QtWindowRuntime::setChecked(const std::string& list, int item, bool checked) {
    runOnUi([&] {
        auto* widget = find<QListWidget>(list);
        QListWidgetItem* entry = widget ? widget->item(item) : nullptr;
        // Items without the checkable flag, such as those made untickable by setTickable, keep
        // their state.
        if (!entry || !(entry->flags() & Qt::ItemIsUserCheckable)) return;
        // Only the user's ticks raise the list's change event; the program's own do not.
        const QSignalBlocker quiet(widget);
        entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    });
}

// Check list items that come and go below the fixed ones.

void QtWindowRuntime::checkListInsert(const std::string& list, int row, const std::string& itemText) {
    runOnUi([&] {
        auto* widget = find<QListWidget>(list);
        if (!widget) return;
        // The shown text is a conversion of the bytes. The UserRole copy holds the exact bytes,
        // which checkListText reads back through itemBytes.
        auto* item = new QListWidgetItem(text(itemText));
        item->setData(Qt::UserRole, byteArray(itemText));
        // The list is narrow and a folder's path long: the whole text shows when pointed at.
        item->setToolTip(text(itemText));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The row is clamped into 0..count: on a three-item list, 99 appends at row 3 and -1
        // inserts at the top.
        widget->insertItem(std::clamp(row, 0, widget->count()), item);
    });
}

void QtWindowRuntime::checkListRemove(const std::string& list, int row) {
    runOnUi([&] {
        auto* widget = find<QListWidget>(list);
        // takeItem hands ownership of the item to the caller, so it is deleted here; out-of-range
        // rows are ignored.
        if (widget && row >= 0 && row < widget->count()) delete widget->takeItem(row);
    });
}

void QtWindowRuntime::setTickable(const std::string& list, int row, bool tickable) {
    runOnUi([&] {
        auto* widget = find<QListWidget>(list);
        QListWidgetItem* entry = widget ? widget->item(row) : nullptr;
        if (!entry) return;
        // Signals are blocked for the same reason as in setChecked: a change made by the program
        // raises no change event.
        const QSignalBlocker quiet(widget);
        constexpr Qt::ItemFlags kTicking = Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
        if (tickable) {
            entry->setFlags(entry->flags() | kTicking);
            // Making an item tickable always leaves it unchecked, even if it was checked before it
            // was made untickable.
            entry->setCheckState(Qt::Unchecked);
        } else {
            // Without check-state data the item draws no check box; without the enabled flag it is greyed.
            entry->setFlags(entry->flags() & ~kTicking);
            entry->setData(Qt::CheckStateRole, QVariant());
        }
    });
}

// List view: a QTableWidget whose cells keep their exact bytes and show them as UTF-8.

int QtWindowRuntime::rowCount(const std::string& view) {
    return onUi(0, [&] {
        auto* table = find<QTableWidget>(view);
        return table ? table->rowCount() : 0;
    });
}

std::string QtWindowRuntime::cellText(const std::string& view, int row, int column) {
    return onUi(std::string(), [&] {
        auto* table = find<QTableWidget>(view);
        // An empty cell has no item, so its text is read from a null item.
        return table ? itemBytes(table->item(row, column)) : std::string();
    });
}

void QtWindowRuntime::setCellText(const std::string& view, int row, int column, const std::string& cell) {
    runOnUi([&] {
        auto* table = find<QTableWidget>(view);
        // A row or column out of range is ignored; the table is never grown to fit.
        if (!table || row < 0 || row >= table->rowCount() || column < 0 || column >= table->columnCount()) return;
        QTableWidgetItem* item = table->item(row, column);
        // A cell that was never filled has no item yet, so one is made and handed to the table.
        if (!item) {
            item = new QTableWidgetItem();
            table->setItem(row, column, item);
        }
        // cellText returns the bytes kept in UserRole; the visible text may not round-trip.
        item->setData(Qt::UserRole, byteArray(cell));
        item->setText(text(cell));
    });
}

// Values beyond the column count are dropped, and a short row leaves its trailing cells without
// items.
void QtWindowRuntime::appendRows(const std::string& view, const std::vector<Row>& rows) {
    runOnUi([&] {
        auto* table = find<QTableWidget>(view);
        if (!table || rows.empty()) return;
        const int first = table->rowCount();
        const int columns = table->columnCount();
        const bool updates = table->updatesEnabled();
        // Painting is held off during the batch and then returned to its earlier state, not forced
        // back on.
        table->setUpdatesEnabled(false);
        table->setRowCount(first + static_cast<int>(rows.size()));
        {
            // The new rows are empty and unseen so far: one change notice for the batch instead
            // of one per cell keeps large batches fast.
            const QSignalBlocker quiet(table->model());
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const int count = std::min(columns, static_cast<int>(rows[r].size()));
                for (int c = 0; c < count; ++c) {
                    auto* item = new QTableWidgetItem(text(rows[r][c]));
                    item->setData(Qt::UserRole, byteArray(rows[r][c]));
                    table->setItem(first + static_cast<int>(r), c, item);
                }
            }
        }
        QAbstractItemModel* model = table->model();
        // The single notice spans every new row and every column, which covers the cells the
        // blocked model never announced.
        emit model->dataChanged(model->index(first, 0), model->index(table->rowCount() - 1, columns - 1));
        table->setUpdatesEnabled(updates);
    });
}

void QtWindowRuntime::deleteRow(const std::string& view, int row) {
    runOnUi([&] {
        auto* table = find<QTableWidget>(view);
        // Removes a single row; an index out of range is ignored.
        if (table && row >= 0 && row < table->rowCount()) table->removeRow(row);
    });
}

void QtWindowRuntime::deleteRows(const std::string& view, const std::vector<int>& rows) {
    runOnUi([&] {
        // The indexes are those before the call. Filtering out bad indexes, sorting and repeats
        // are all handled by removeTableRows.
        if (auto* table = find<QTableWidget>(view)) removeTableRows(*table, rows);
    });
}

std::vector<int> QtWindowRuntime::selectedRows(const std::string& view) {
    return onUi(std::vector<int>(), [&] {
        // A row counts as selected when any of its cells is. The set sorts the rows and merges
        // overlapping ranges: rows 2–4 and 3–5 give 2, 3, 4, 5.
        std::set<int> rows;
        auto* table = find<QTableWidget>(view);
        if (table && table->selectionModel()) {
            for (const QItemSelectionRange& range : table->selectionModel()->selection())
                for (int row = range.top(); row <= range.bottom(); ++row) rows.insert(row);
        }
        return std::vector<int>(rows.begin(), rows.end());
    });
}

int QtWindowRuntime::currentRow(const std::string& view) {
    // This is the lowest selected row, not Qt's current index; it is -1 when nothing is selected.
    const std::vector<int> rows = selectedRows(view);
    return rows.empty() ? -1 : rows.front();
}

int QtWindowRuntime::columnWidth(const std::string& view, int column) {
    return onUi(0, [&] {
        auto* table = find<QTableWidget>(view);
        // A hidden column reports 0, matching setColumnWidth with a width of 0.
        if (!table || column < 0 || column >= table->columnCount() || table->isColumnHidden(column)) return 0;
        return table->columnWidth(column);
    });
}

void QtWindowRuntime::setColumnWidth(const std::string& view, int column, int width) {
    runOnUi([&] {
        auto* table = find<QTableWidget>(view);
        if (!table || column < 0 || column >= table->columnCount()) return;
        // A width of 0 hides the column, a negative width fits it to its contents, and a positive
        // width sets it. Any nonzero width first shows the column again.
        if (width == 0) {
            table->setColumnHidden(column, true);
            return;
        }
        table->setColumnHidden(column, false);
        if (width < 0) {
            table->resizeColumnToContents(column);
        } else {
            table->setColumnWidth(column, width);
        }
    });
}

}  // namespace lanjing
