// Derived paths of the shared state, and what the drive list's items stand for.
#include "app/app_state.h"

#include <algorithm>

#include "platform/paths.h"

namespace lanjing {

// jobDir and tempDir are joined to the file name without a separator being added, so each must
// already end in one. Only the data or program directory gets a separator from
// ensureTrailingSeparator.
std::string AppState::stagingDb() const {
    if (!jobDir.empty()) return jobDir + dbFileName;
    return (tempDir.empty() ? ensureTrailingSeparator(dataDir.empty() ? programDir : dataDir) : tempDir) + dbFileName;
}

std::string AppState::configFile() const {
    return ensureTrailingSeparator(dataDir.empty() ? programDir : dataDir) + kConfigFileName;
}

// Items are numbered drives, then folders, then exclusions. For example, with 3 drives, 2 folders
// and 1 exclusion, items 0–2 are drives, 3–4 folders, 5 an exclusion, and 6 or above or any
// negative item is kNone.
DriveListItem AppState::itemKind(int item) const {
    if (item < 0) return DriveListItem::kNone;
    if (item < firstFolderItem()) return DriveListItem::kDrive;
    if (item < firstExclusionItem()) return DriveListItem::kFolder;
    if (item < firstExclusionItem() + static_cast<int>(excludedTexts.size())) return DriveListItem::kExclusion;
    return DriveListItem::kNone;
}

// Each added folder is kept if its exact path also appears in selectedDrives. The result follows
// folderTexts' order, not the order of the selection.
std::vector<std::string> AppState::searchedFolders() const {
    std::vector<std::string> searched;
    for (const std::string& folder : folderTexts)
        if (std::find(selectedDrives.begin(), selectedDrives.end(), folder) != selectedDrives.end())
            searched.push_back(folder);
    return searched;
}

}  // namespace lanjing
