// Removing many rows of a QTableWidget at once: a few runs of rows go in one model operation
// each; scattered rows are removed by moving the rows that stay up and cutting the end once.
#pragma once

#include <vector>

class QTableWidget;

namespace lanjing {

// Up to this many runs of adjacent rows are removed run by run; more are compacted in one pass.
inline constexpr int kRowRunsRemovedOneByOne = 16;

// Removes the rows (indexes before the call, any order; repeats and indexes out of range are
// ignored). The rows that stay keep their order, their items, their selection and the current
// cell; when the current row goes, the row above it becomes current (the row below when none
// is above), as when Qt removes it.
void removeTableRows(QTableWidget& table, std::vector<int> rows);

}  // namespace lanjing
