// The rows a refresh removes: files gone, then rows left without a partner of their group.
#include "ui/results/refresh_rows.h"

#include <cstddef>

namespace lanjing {

std::vector<int> rowsRemovedByRefresh(const std::vector<bool>& fileGone, const std::vector<std::string>& groups) {
    const std::size_t count = fileGone.size();
    std::vector<bool> removed(fileGone);
    std::vector<std::size_t> left;  // rows after the first pass, in order
    for (std::size_t row = 0; row < count; ++row)
        if (!fileGone[row]) left.push_back(row);

    // Walking backwards, the row above a visited row has not been visited yet, so it is still the
    // one before it in left; the row below is the nearest row after it that was kept.
    const std::string none;
    const std::string* below = &none;
    for (std::size_t k = left.size(); k-- > 0;) {
        const std::string& group = groups[left[k]];
        const std::string& above = k > 0 ? groups[left[k - 1]] : none;
        if (group != *below && group != above) {
            removed[left[k]] = true;
        } else {
            below = &group;
        }
    }

    std::vector<int> rows;
    for (std::size_t row = 0; row < count; ++row)
        if (removed[row]) rows.push_back(static_cast<int>(row));
    return rows;
}

}  // namespace lanjing
