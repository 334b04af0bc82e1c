// The budgeted store of file names between the two passes of the walk.
#include "scanner/file_names.h"

#include <limits>

namespace lanjing {

DirectoryFileNames::Range DirectoryFileNames::keep(const PackedPaths& source, std::size_t first, std::size_t last) {
    std::size_t bytes = 0;
    // Each name is charged its bytes plus the four-byte end offset the store keeps for it; for
    // example, 1,000 names of 20 bytes cost 24,000 bytes.
    for (std::size_t i = first; i < last; ++i) bytes += source[i].size() + sizeof(std::uint32_t);
    Range range;
    // All or nothing: when the store with these names would pass the budget, or their indexes
    // would not fit a uint32, nothing is added and the range comes back with kept false.
    if (names_.pathBytes() + names_.size() * sizeof(std::uint32_t) + bytes > budget_ ||
        names_.size() + (last - first) > std::numeric_limits<std::uint32_t>::max())
        return range;
    range.begin = static_cast<std::uint32_t>(names_.size());
    for (std::size_t i = first; i < last; ++i) names_.add(source[i]);
    range.end = static_cast<std::uint32_t>(names_.size());
    range.kept = true;
    return range;
}

}  // namespace lanjing
