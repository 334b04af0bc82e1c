// Path helpers: the program directory, the private temporary directory and the job folders in
// it, trailing separators.
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lanjing {

std::string ensureTrailingSeparator(std::string path) {
    // An empty path becomes "/", "a" becomes "a/", and "a/" is returned unchanged.
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

std::string programDirectory() {
    std::error_code error;
    // The error_code overload reports failure instead of throwing; without a readable /proc link
    // the result is "".
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::string();
    // For "/usr/bin/prog" this gives "/usr/bin"; for "/prog" it gives "/", which the loop below
    // strips to "".
    std::string dir = exe.parent_path().string();
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir;
}

namespace {

// A usable private directory: a real directory (not a link), ours, with no group or other bits.
bool isPrivateDirectory(const std::string& dir) {
    struct stat info {};
    // lstat does not follow links, so a symlink to a directory fails the S_ISDIR test.
    if (::lstat(dir.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::string makePrivateDirectory(const std::string& dir) {
    // An existing entry is accepted here but must still pass the ownership and mode check; the
    // umask can only narrow 0700.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    return isPrivateDirectory(dir) ? ensureTrailingSeparator(dir) : std::string();
}

}  // namespace

std::string privateTempDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        // The runtime directory is used when it is private, or at least writable and searchable by
        // this process.
        if (isPrivateDirectory(runtime) || ::access(runtime, W_OK | X_OK) == 0) {
            std::string dir = makePrivateDirectory(ensureTrailingSeparator(runtime) + "lanjing");
            if (!dir.empty()) return dir;
        }
    }
    const char* tmp = std::getenv("TMPDIR");
    // A relative or empty TMPDIR is ignored in favour of "/tmp".
    std::string base = (tmp && *tmp == '/') ? tmp : "/tmp";
    return makePrivateDirectory(ensureTrailingSeparator(base) + "lanjing-" + std::to_string(::getuid()));
}

bool ensureDirectory(const std::string& folder) {
    struct stat info {};
    // stat follows links, so a link to a directory counts as present.
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    // Only the last component is made; a missing parent makes mkdir fail.
    return ::mkdir(folder.c_str(), 0777) == 0;
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace lanjing

namespace lanjing {

std::string makeJobFolder(const std::string& parent) {
    if (parent.empty()) return std::string();
    std::string folder = ensureTrailingSeparator(parent) + "job-XXXXXX";
    // mkdtemp replaces the six X characters in the string's own buffer.
    if (!::mkdtemp(folder.data())) return std::string();
    return ensureTrailingSeparator(std::move(folder));
}

void removeFolderTree(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
    // Failures are ignored; whatever could not be removed stays.
    std::filesystem::remove_all(folder, error);
}

}  // namespace lanjing
