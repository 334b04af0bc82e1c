// The folders listed below the drives: added folders that are searched like drives and folders
// the walk leaves out. Their item texts, their paths made plain, and their lists kept in the
// configuration file so that every byte of a path survives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"

namespace lanjing {

// "<path> 文件夹" and "<path> 排除".
std::string folderItemText(const std::string& path);
std::string exclusionItemText(const std::string& path);

// An absolute path with "." and ".." steps, doubled and trailing "/" taken out, bytes kept and
// links not followed; "" for a path that is not absolute.
std::string plainFolderPath(const std::string& path);

// The folders of a dropped text/uri-list: each local file URI turned into the exact bytes of its
// path (percent-escapes undone, also into bytes that are not UTF-8). Comment lines, URIs of
// other machines or schemes and paths that are not directories are left out.
std::vector<std::string> foldersFromUriList(std::string_view uriList);

// One ini value for a list of paths: each path percent-escaped except for "/", unreserved ASCII
// and valid UTF-8, the paths joined by "|", which an escaped path never holds.
std::string encodeFolderList(const std::vector<std::string>& paths);
// The paths of such a value, each once; entries that cannot be read back or are not absolute are dropped.
std::vector<std::string> decodeFolderList(std::string_view value);

// Reads the two lists from the configuration file into state.folderTexts and state.excludedTexts.
void loadFolderLists(AppState& state);
// Writes both lists to the configuration file; false when it could not be written.
bool saveFolderLists(const AppState& state);

}  // namespace lanjing
