// Directory texts rebuilt from names and parents: the chain up to the root, then the names down.
#include "scanner/directory_tree.h"

#include <limits.h>

#include <iterator>

namespace lanjing {

void DirectoryTree::add(std::uint32_t parent, std::string_view name) {
    names_.add(name);
    parents_.push_back(parent);
}

void DirectoryTree::text(std::size_t i, std::string& out) const {
    out.assign(root_);
    if (i >= parents_.size()) return;
    std::uint32_t chain[PATH_MAX / 2];  // every name takes two bytes or more, "/" included
    std::size_t depth = 0;
    for (auto at = static_cast<std::uint32_t>(i); at != kRoot && depth < std::size(chain); at = parents_[at])
        chain[depth++] = at;
    while (depth > 0) {
        out.append(names_[chain[--depth]]);
        out.push_back('/');
    }
}

std::size_t DirectoryTree::memoryBytes() const {
    return root_.capacity() + names_.memoryBytes() + parents_.capacity() * sizeof(std::uint32_t);
}

std::string_view lastName(std::string_view dirText) {
    while (dirText.size() > 1 && dirText.back() == '/') dirText.remove_suffix(1);
    const std::size_t slash = dirText.find_last_of('/');
    return slash == std::string_view::npos ? dirText : dirText.substr(slash + 1);
}

}  // namespace lanjing
