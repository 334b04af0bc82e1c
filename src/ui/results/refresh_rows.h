// Which rows of the results list a refresh removes, worked out on copies of the rows' texts so
// that the list can drop them all in one go.
#pragma once

#include <string>
#include <vector>

namespace lanjing {

// The rows a refresh removes, ascending. fileGone and groups hold one value per row of the
// list. First every row whose file is gone; then, walking the rest from the last row to the
// first, every row whose group differs from the group of the row below it and from that of the
// row above it, as the list stands when the row is visited (rows removed before are no longer
// there; a missing neighbour gives empty text). The groups of rows whose file is gone are not
// read. The outcome is that of deleting each row from the list as it is visited.
std::vector<int> rowsRemovedByRefresh(const std::vector<bool>& fileGone, const std::vector<std::string>& groups);

}  // namespace lanjing
