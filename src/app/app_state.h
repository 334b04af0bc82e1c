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

struct AppState {
    // Drive texts (mount points) beside the check list items, and the ticked ones in list order.
    std::vector<std::string> driveTexts;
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
    std::string tempDir;  // private temporary directory with a trailing "/", or empty
    std::string dbDir;    // dataDir + "/插件_数据库/"
    std::string dbFileName;

    std::string stagingDb() const { return tempDir + dbFileName; }
    std::string sortedDb() const { return dbDir + dbFileName; }
    std::string configFile() const;
};

}  // namespace lanjing
