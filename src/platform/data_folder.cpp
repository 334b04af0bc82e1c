// The data folder: the program's own folder for a portable copy, the user's data folder otherwise.
#include "platform/data_folder.h"

#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/paths.h"

namespace lanjing {

namespace {

bool isWritableDirectory(const std::string& dir) {
    struct stat info {};
    return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool isInstalledCopy(const std::string& programDir) {
    return pathExists(programDir + "/../share/metainfo/" LANJING_APP_ID ".metainfo.xml");
}

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; "" when there is no home.
std::string userDataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env == '/') {
        home = env;
    } else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && *user->pw_dir == '/') {
        home = user->pw_dir;
    }
    return home.empty() ? std::string() : ensureTrailingSeparator(home) + ".local/share";
}

}  // namespace

std::optional<std::string> dataFolder(const std::string& programDir) {
    // A program in "/" has the empty text as its folder.
    if (isWritableDirectory(programDir.empty() ? "/" : programDir) && !isInstalledCopy(programDir)) return programDir;
    const std::string dataHome = userDataHome();
    if (dataHome.empty()) return std::nullopt;
    const std::string folder = ensureTrailingSeparator(dataHome) + "lanjing";
    // Missing parents are made private too, as the user's data folders should be.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0 || !isWritableDirectory(folder)) return std::nullopt;
    return folder;
}

}  // namespace lanjing
