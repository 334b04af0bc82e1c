// Path helpers: the program directory, the private temporary directory and the job folders in
// it, trailing separators.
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

// Makes a new folder of its own (mkdtemp, mode 0700) inside parent, which must end with "/".
// Returns its path with a trailing "/", or "" when parent is empty or nothing could be made.
std::string makeJobFolder(const std::string& parent);

// Removes the folder and everything in it; links inside are removed, never followed.
void removeFolderTree(const std::string& folder);

}  // namespace lanjing
