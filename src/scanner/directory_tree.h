// The directories of one walk as a tree: each directory is its name and the index of its parent,
// so that the list of a whole drive costs little more than its names; full texts are built
// when a directory is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/file_list.h"

namespace lanjing {

class DirectoryTree {
public:
    // The parent of the root's own subdirectories.
    static constexpr std::uint32_t kRoot = UINT32_MAX;

    // rootText ends in "/".
    explicit DirectoryTree(std::string rootText) : root_(std::move(rootText)) {}

    // Adds a directory; parent is the index of a directory added earlier, or kRoot.
    void add(std::uint32_t parent, std::string_view name);
    std::size_t size() const { return parents_.size(); }
    const std::string& rootText() const { return root_; }
    // The directory text of directory i, ending in "/"; i == size() gives the root's.
    void text(std::size_t i, std::string& out) const;
    std::size_t memoryBytes() const;

private:
    std::string root_;
    PackedPaths names_;
    std::vector<std::uint32_t> parents_;
};

// The last component of a directory text ending in "/".
std::string_view lastName(std::string_view dirText);

}  // namespace lanjing
