// Where the walks of one search start and what they never enter. Each root is resolved once
// (a root that is a link leads to what the user chose); a root that lies in an excluded or a
// trash folder contributes nothing, and a root that another root's walk reaches anyway (the same
// folder twice, a folder inside a ticked drive) is left to that walk, so that every directory
// is walked once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scanner/inode_id.h"
#include "scanner/directory_reader.h"

namespace lanjing {

struct WalkRoot {
    std::string text;  // the resolved directory text, ending in "/"
    MountIdentity mount;
    InodeId identity;
};

struct WalkPlan {
    // One entry per root given, in order; empty when that root is walked by no walk of its own.
    std::vector<std::optional<WalkRoot>> roots;
    // Directories no walk enters: the excluded folders, the user's trash and the trash folders
    // at the top of every mount a root lies on.
    DirectorySet skipped;
};

WalkPlan planWalk(const std::vector<std::string>& roots, const std::vector<std::string>& excludedFolders);

// The user's trash folder: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when XDG_DATA_HOME is
// not set or not an absolute path; "" when neither can be told.
std::string userTrashFolder();

// True for a name of the form .Trash-<uid> and for the digits of a .Trash/<uid>.
bool isTrashFolderName(std::string_view name);
bool isUidName(std::string_view name);

}  // namespace lanjing
