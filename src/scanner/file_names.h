// The names of the regular files of each directory, kept from the walk's first pass so that the
// second needs no second enumeration, within a fixed budget: directories beyond it are simply
// enumerated again, so memory does not grow with the number of small files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "scanner/file_list.h"

namespace lanjing {

// Bytes of names kept at most (about 400,000 names of common length), and at most for one
// directory (a directory with more is enumerated again rather than held in a batch).
inline constexpr std::size_t kFileNameBudget = 8 * 1024 * 1024;
inline constexpr std::size_t kFileNamesPerDirectory = 1024 * 1024;

class DirectoryFileNames {
public:
    // Where the names of one directory are: [begin, end) of the store, or none kept.
    struct Range {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        bool kept = false;
    };

    explicit DirectoryFileNames(std::size_t budgetBytes = kFileNameBudget) : budget_(budgetBytes) {}

    // Takes the names [first, last) of source for one directory when they fit the budget.
    Range keep(const PackedPaths& source, std::size_t first, std::size_t last);
    std::string_view name(std::size_t i) const { return names_[i]; }
    std::size_t memoryBytes() const { return names_.memoryBytes(); }

private:
    std::size_t budget_;
    PackedPaths names_;
};

}  // namespace lanjing
