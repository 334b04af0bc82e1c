// The rules of the results list's selection helpers, worked out on copies of the list's columns
// so that a whole list is chosen in one pass and selected in one call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lanjing {

// One row of the list as the helpers see it.
struct HelperRow {
    std::string group;   // column 3
    std::string folder;  // column 2
    std::string name;    // column 0
    bool exists = true;  // the file is there (rows whose file is gone are neither kept nor selected)
    std::int64_t mtimeNs = 0;  // modification time in nanoseconds, when it was read
};

// True when row a is to be kept rather than row b of the same group.
using KeepBetter = std::function<bool(const HelperRow& a, const HelperRow& b)>;

// In every group, among the rows whose file exists, keeps one row and returns all the others,
// ascending. The kept row is the first in list order unless a later row is strictly better.
std::vector<int> rowsBesidesTheKeptOne(const std::vector<HelperRow>& rows, const KeepBetter& better);

// The rules of the menu items.
bool neverBetter(const HelperRow&, const HelperRow&);
bool newer(const HelperRow& a, const HelperRow& b);
bool older(const HelperRow& a, const HelperRow& b);
bool shorterPath(const HelperRow& a, const HelperRow& b);

// Every other row of the clicked row's group whose file exists, ascending.
std::vector<int> restOfGroup(const std::vector<HelperRow>& rows, int clicked);
// Every row whose folder is exactly the clicked row's folder, ascending.
std::vector<int> rowsInFolder(const std::vector<HelperRow>& rows, int clicked);

}  // namespace lanjing
