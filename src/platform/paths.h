// Path helpers: the program directory, the private temporary directory, trailing separators.
#pragma once

#include <string>

namespace lanjing {

// The path with "/" appended unless it already ends with one.
std::string ensureTrailingSeparator(std::string path);

// Directory of the running executable without a trailing "/" ("" for a program in "/").
std::string programDirectory();

// The user's private temporary directory with a trailing "/", or "" when none is usable:
// $XDG_RUNTIME_DIR/lanjing/ when possible, else <temp>/lanjing-<uid>/; made with mode 0700 and
// refused unless it is a real directory owned by the user with no group or other access.
std::string privateTempDirectory();

// 1 when folder is a directory or was just created as one (one level), else 0.
bool ensureDirectory(const std::string& folder);

// True when a file or directory of that name exists (links are not followed).
bool pathExists(const std::string& path);

}  // namespace lanjing
