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
    std::string tempDir;     // private temporary directory with a trailing "/", or empty
    std::string jobDir;      // the folder of the running or last job inside tempDir, or empty
    std::string dbDir;       // programDir + "/插件_数据库/"
    std::string dbFileName;

    // In the folder of the job, so that two instances never stage into one file; before the
    // first job (start-up makes sure one can be made) in the private temporary directory; without
    // one, in the program directory. The comparison script is never written outside a job folder.
    std::string stagingDb() const;
    std::string sortedDb() const { return dbDir + dbFileName; }
    std::string configFile() const;
};

}  // namespace lanjing
