// A temporary folder for one test, with helpers to build file trees in it.
#include "support/temp_tree.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lanjing::testing {

// mkdtemp replaces the XXXXXX in the string's own buffer, so pattern ends up holding the new
// folder's name. The trailing "/" lets path() simply concatenate.
TempTree::TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lanjing-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern + "/";
}

// Every call takes the error_code form, so the destructor never throws; the walk stops at the
// first error.
TempTree::~TempTree() {
    std::error_code error;
    // Make everything writable again so that tests may leave read-only folders behind.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Symlinks are skipped, so adding permissions never follows a link to a folder elsewhere.
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    }
    // The directory iterator does not visit the root itself, so the root gets its owner bits here.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 error);
    std::filesystem::remove_all(root_, error);
}

// Plain concatenation: a relative path that starts with "/" gives a doubled slash.
std::string TempTree::path(std::string_view relative) const { return root_ + std::string(relative); }

std::string TempTree::makeDir(std::string_view relative) const {
    std::string full = path(relative);
    std::filesystem::create_directories(full);
    // makeDir("") returns root() unchanged, since the root already ends in "/".
    if (full.back() != '/') full.push_back('/');
    return full;
}

std::string TempTree::writeFile(std::string_view relative, std::string_view content) const {
    const std::string full = path(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Checked after the write, so a file that could not be opened also throws here.
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

// writeFilled("a", 3, 'x') writes "xxx".
std::string TempTree::writeFilled(std::string_view relative, std::int64_t size, char fill) const {
    return writeFile(relative, std::string(static_cast<std::size_t>(size), fill));
}

// A stream that could not open yields no bytes, so the result is "".
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace lanjing::testing
