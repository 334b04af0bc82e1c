// One candidate file as it travels from the size filter to the results window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lanjing {

struct FileEntry {
    std::string path;        // full path, exact bytes
    std::int64_t size = 0;   // bytes
    int mark = 0;            // 0 loaded, 1 has an equal-size neighbour, 2 confirmed duplicate
    std::string group;       // decimal group number, set only together with mark 2
};

using FileEntries = std::vector<FileEntry>;

}  // namespace lanjing
