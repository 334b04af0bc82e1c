// Removing many rows of a QTableWidget at once. Each model removal costs the view, its headers
// and the selection a pass over all rows, so scattered rows are not removed one by one: the
// rows that stay are moved up without notices, the emptied end is cut in one removal, and the
// selection and current cell are put back on the rows that stay.
#include "platform/qt_table_rows.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>
#include <utility>

namespace lanjing {

namespace {

// Number of removed rows (sorted) before row.
int removedBefore(const std::vector<int>& removed, int row) {
    return static_cast<int>(std::lower_bound(removed.begin(), removed.end(), row) - removed.begin());
}

bool isRemoved(const std::vector<int>& removed, int row) {
    return std::binary_search(removed.begin(), removed.end(), row);
}

// Moves every row that stays up into the place left by the removed rows above it, then cuts
// the emptied rows at the end in one model removal.
void compactRows(QTableWidget& table, const std::vector<int>& removed) {
    QAbstractItemModel* model = table.model();
    QItemSelectionModel* selection = table.selectionModel();
    // The rows change places unseen by the selection, whose own indexes would then point at the
    // wrong rows or past the end: it is noted by row numbers, taken off and put back after.
    struct Block {
        int top, bottom, left, right;
    };
    std::vector<Block> selected;
    int currentRow = -1, currentColumn = -1;
    if (selection) {
        for (const QItemSelectionRange& range : selection->selection())
            selected.push_back(Block{range.top(), range.bottom(), range.left(), range.right()});
        if (const QModelIndex current = selection->currentIndex(); current.isValid()) {
            currentRow = current.row();
            currentColumn = current.column();
        }
        selection->clear();
    }

    const int count = table.rowCount();
    const int columns = table.columnCount();
    const int first = removed.front();
    int kept = first;
    {
        const QSignalBlocker quiet(model);
        std::size_t next = 0;
        for (int row = first; row < count; ++row) {
            const bool goes = next < removed.size() && removed[next] == row;
            if (goes) ++next;
            for (int column = 0; column < columns; ++column) {
                QTableWidgetItem* item = table.takeItem(row, column);
                if (goes) {
                    delete item;
                } else if (item) {
                    table.setItem(kept, column, item);
                }
            }
            if (!goes) ++kept;
        }
    }
    table.setRowCount(kept);
    if (kept > first && columns > 0) emit model->dataChanged(model->index(first, 0), model->index(kept - 1, columns - 1));
    if (!selection) return;

    // Each selected block maps to the block of its rows that stay.
    QItemSelection restored;
    for (const Block& block : selected) {
        const int top = block.top - removedBefore(removed, block.top);
        const int bottom = block.bottom - removedBefore(removed, block.bottom + 1);
        if (top <= bottom) restored.select(model->index(top, block.left), model->index(bottom, block.right));
    }
    if (!restored.isEmpty()) selection->select(restored, QItemSelectionModel::Select);
    if (currentRow >= 0) {
        int row = currentRow - removedBefore(removed, currentRow);
        if (isRemoved(removed, currentRow) && row > 0) --row;  // the row above takes over
        if (row < kept) selection->setCurrentIndex(model->index(row, currentColumn), QItemSelectionModel::NoUpdate);
    }
}

}  // namespace

void removeTableRows(QTableWidget& table, std::vector<int> rows) {
    const int count = table.rowCount();
    std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    std::vector<std::pair<int, int>> runs;  // first row, number of rows
    for (const int row : rows) {
        if (!runs.empty() && runs.back().first + runs.back().second == row) {
            ++runs.back().second;
        } else {
            runs.emplace_back(row, 1);
        }
    }
    if (static_cast<int>(runs.size()) <= kRowRunsRemovedOneByOne) {
        // From the last run up, so that the runs still to remove keep their indexes.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) table.model()->removeRows(run->first, run->second);
        return;
    }
    compactRows(table, rows);
}

}  // namespace lanjing
