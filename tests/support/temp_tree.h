// A temporary folder for one test, removed afterwards, with helpers to build file trees in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lanjing::testing {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The folder, with a trailing "/".
    const std::string& root() const { return root_; }
    // root() + relative.
    std::string path(std::string_view relative) const;
    // Makes the directory (and its parents) below the root; returns its full path with "/".
    std::string makeDir(std::string_view relative) const;
    // Writes a file below the root (parents made as needed); returns its full path.
    std::string writeFile(std::string_view relative, std::string_view content) const;
    // A file of the given size filled with one byte value.
    std::string writeFilled(std::string_view relative, std::int64_t size, char fill) const;

private:
    std::string root_;
};

// Reads a whole file; "" when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace lanjing::testing
