// The program's shared state: the user's choices, the paths every part uses, the field
// definitions, the duplicates of the last job and its progress.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job/field_names.h"
#include "job/file_entry.h"
#include "job/progress_state.h"
#include "platform/record_database.h"

namespace lanjing {

inline constexpr const char* kDbFileName = "插件_岚镜重复文件搜索.EDB";
inline constexpr const char* kDbFolderName = "/插件_数据库/";
inline constexpr const char* kConfigFileName = "岚镜重复文件-配置.ini";

// What an item of the drive check list stands for.
enum class DriveListItem { kDrive, kFolder, kExclusion, kNone };

struct AppState {
    // Drive texts (mount points) beside the check list's first items.
    std::vector<std::string> driveTexts;
    // The items below the drives: the paths of the added folders, then those of the excluded
    // folders, each list in item order. Paths are exact bytes, never taken from the item texts.
    std::vector<std::string> folderTexts;
    std::vector<std::string> excludedTexts;
    // What the walk searches: the ticked drives' mount points, then the ticked folders' paths, in list order.
    std::vector<std::string> selectedDrives;
    std::int64_t sizeThreshold = 0;
    std::uint32_t startTicks = 0;

    std::vector<std::string> fieldNames{std::string(), std::string()};
    std::vector<FieldDef> fieldDefs;

    FileEntries duplicates;
    ProgressState progress;

    std::string programDir;  // directory of the executable, no trailing "/"
    // Where the ini file and the database folder live, no trailing "/": the program directory
    // or the user's data folder (dataFolder), set at start-up; until then the program directory serves.
    std::string dataDir;
    std::string tempDir;     // private temporary directory with a trailing "/", or empty
    std::string jobDir;      // the folder of the running or last job inside tempDir, or empty
    std::string dbDir;       // dataDir + "/插件_数据库/"
    std::string dbFileName;

    // In the folder of the job, so that two instances never stage into one file; before the
    // first job (start-up makes sure one can be made) in the private temporary directory; without
    // one, in the data folder. The comparison script is never written outside a job folder.
    std::string stagingDb() const;
    std::string sortedDb() const { return dbDir + dbFileName; }
    std::string configFile() const;

    // The check list's items: drives, then folders, then exclusions.
    DriveListItem itemKind(int item) const;
    int firstFolderItem() const { return static_cast<int>(driveTexts.size()); }
    int firstExclusionItem() const { return firstFolderItem() + static_cast<int>(folderTexts.size()); }
    // The added folders that are being searched (ticked when the job started), in list order.
    std::vector<std::string> searchedFolders() const;
};

}  // namespace lanjing
