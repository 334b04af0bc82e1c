// The rules of the selection helpers: one kept row per group, the rest of a group, a folder.
#include "ui/results/keep_one.h"

#include <unordered_map>

namespace lanjing {

std::vector<int> rowsBesidesTheKeptOne(const std::vector<HelperRow>& rows, const KeepBetter& better) {
    std::unordered_map<std::string, int> kept;  // group -> row kept so far
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        if (!rows[row].exists) continue;
        // The first existing row of a group is kept until better() returns true for a later one,
        // so ties keep the earlier row. With newer and mtimes 5, 9, 9, row 1 is kept, and rows 0
        // and 2 are returned.
        auto [place, first] = kept.try_emplace(rows[row].group, row);
        if (!first && better(rows[row], rows[place->second])) place->second = row;
    }
    std::vector<int> selected;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        if (rows[row].exists && kept.at(rows[row].group) != row) selected.push_back(row);
    return selected;
}

// neverBetter keeps the first existing row of every group.
bool neverBetter(const HelperRow&, const HelperRow&) { return false; }
bool newer(const HelperRow& a, const HelperRow& b) { return a.mtimeNs > b.mtimeNs; }
bool older(const HelperRow& a, const HelperRow& b) { return a.mtimeNs < b.mtimeNs; }
bool shorterPath(const HelperRow& a, const HelperRow& b) {
    // Compares the byte lengths of the whole paths, since the folder holds its trailing slash.
    return a.folder.size() + a.name.size() < b.folder.size() + b.name.size();
}

std::vector<int> restOfGroup(const std::vector<HelperRow>& rows, int clicked) {
    std::vector<int> selected;
    // An out-of-range clicked row selects nothing.
    if (clicked < 0 || clicked >= static_cast<int>(rows.size())) return selected;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        if (row != clicked && rows[row].exists && rows[row].group == rows[clicked].group) selected.push_back(row);
    return selected;
}

std::vector<int> rowsInFolder(const std::vector<HelperRow>& rows, int clicked) {
    std::vector<int> selected;
    if (clicked < 0 || clicked >= static_cast<int>(rows.size())) return selected;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        if (rows[row].folder == rows[clicked].folder) selected.push_back(row);
    return selected;
}

}  // namespace lanjing
