// Texts of the results list: a path split into folder and name, and the size text of a byte
// count.
#pragma once

#include <cstdint>
#include <string>

namespace lanjing {

struct SplitPath {
    std::string folder;  // up to and including the last "/", "" when there is none
    std::string name;    // the rest of the path
};

// Splits at the last "/". UTF-8 (and legacy GBK) never uses the byte "/" inside a character.
SplitPath splitPath(const std::string& path);

// Three significant digits and a unit, truncated: "532 字节", "1.50 KB", "12.3 MB", "1.02 GB".
// A unit steps up once the number would reach 1000 (1000 KB shows as "0.97 MB"); KB = 1024.
std::string sizeText(std::int64_t size);

// The message for a file that is no longer there.
std::string fileGoneMessage(const std::string& path);

}  // namespace lanjing
