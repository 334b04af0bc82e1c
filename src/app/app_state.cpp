// Derived paths of the shared state.
#include "app/app_state.h"

#include "platform/paths.h"

namespace lanjing {

std::string AppState::stagingDb() const {
    if (!jobDir.empty()) return jobDir + dbFileName;
    return (tempDir.empty() ? ensureTrailingSeparator(programDir) : tempDir) + dbFileName;
}

std::string AppState::configFile() const { return ensureTrailingSeparator(programDir) + kConfigFileName; }

}  // namespace lanjing
