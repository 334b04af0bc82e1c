// The folder and exclusion items: texts, plain paths and their place in the configuration file.
#include "app/folder_items.h"

#include <glib.h>

#include <algorithm>

#include "platform/ini_file.h"

namespace lanjing {

namespace {

constexpr const char* kConfigSection = "配置";
constexpr const char* kFoldersKey = "搜索文件夹";
constexpr const char* kExclusionsKey = "排除文件夹";
constexpr char kSeparator = '|';

// Takes a string GLib allocated; "" for none.
std::string take(gchar* owned) {
    // GLib returns NULL on failure, so each caller gets "" and can drop the entry with one empty()
    // check.
    if (!owned) return std::string();
    // The bytes are copied out before g_free releases GLib's buffer.
    std::string result(owned);
    g_free(owned);
    return result;
}

}  // namespace

std::string folderItemText(const std::string& path) { return path + " 文件夹"; }

std::string exclusionItemText(const std::string& path) { return path + " 排除"; }

std::string plainFolderPath(const std::string& path) {
    // A path holding a zero byte is refused because c_str() would cut it short there, so GLib
    // would see a different path.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::string();
    // Purely textual: a folder that is a symbolic link stays the link the user chose.
    return take(g_canonicalize_filename(path.c_str(), nullptr));
}

std::vector<std::string> foldersFromUriList(std::string_view uriList) {
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start < uriList.size()) {
        std::size_t end = uriList.find('\n', start);
        if (end == std::string_view::npos) end = uriList.size();
        std::string uri(uriList.substr(start, end - start));
        start = end + 1;
        // Lines of a uri-list may end in CRLF; the \r is removed so it does not become part of the
        // URI.
        if (!uri.empty() && uri.back() == '\r') uri.pop_back();
        if (uri.empty() || uri.front() == '#') continue;
        gchar* host = nullptr;
        // A URI that is not a file URI makes g_filename_from_uri return NULL, which leaves path
        // empty; plainFolderPath then rejects it.
        const std::string path = take(g_filename_from_uri(uri.c_str(), &host, nullptr));
        const std::string hostName = take(host);
        // A file URI without a host, or one naming localhost or this machine's host name, counts
        // as local; any other host is left out.
        const bool local = hostName.empty() || hostName == "localhost" || hostName == g_get_host_name();
        const std::string folder = plainFolderPath(path);
        if (local && !folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) folders.push_back(folder);
    }
    return folders;
}

std::string encodeFolderList(const std::vector<std::string>& paths) {
    std::string value;
    for (const std::string& path : paths) {
        if (!value.empty()) value += kSeparator;
        // Only "/" is allowed through unescaped, along with unreserved ASCII and valid UTF-8, so a
        // "|" inside a path is escaped and cannot split the list. An empty list encodes as "".
        value += take(g_uri_escape_string(path.c_str(), "/", TRUE));
    }
    return value;
}

std::vector<std::string> decodeFolderList(std::string_view value) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < value.size()) {
        std::size_t end = value.find(kSeparator, start);
        if (end == std::string_view::npos) end = value.size();
        const std::string escaped(value.substr(start, end - start));
        // NULL for a bad escape or one that makes a zero byte: such an entry is dropped.
        const std::string path = plainFolderPath(take(g_uri_unescape_string(escaped.c_str(), nullptr)));
        // A duplicate path is dropped and the first occurrence keeps its place.
        if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
        // Stepping past the separator also ends the loop once end has reached value.size().
        start = end + 1;
    }
    return paths;
}

void loadFolderLists(AppState& state) {
    const std::string file = state.configFile();
    state.folderTexts = decodeFolderList(readIniValue(file, kConfigSection, kFoldersKey));
    state.excludedTexts = decodeFolderList(readIniValue(file, kConfigSection, kExclusionsKey));
}

bool saveFolderLists(const AppState& state) {
    const std::string file = state.configFile();
    // Both keys are written as separate statements, so the exclusions are still saved when the
    // folders fail; either failure makes the result false.
    const bool folders = writeIniValue(file, kConfigSection, kFoldersKey, encodeFolderList(state.folderTexts));
    const bool exclusions = writeIniValue(file, kConfigSection, kExclusionsKey, encodeFolderList(state.excludedTexts));
    return folders && exclusions;
}

}  // namespace lanjing
