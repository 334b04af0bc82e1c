// Derived paths of the shared state.
#include "app/app_state.h"

#include "platform/paths.h"

namespace lanjing {

std::string AppState::configFile() const {
    return ensureTrailingSeparator(dataDir.empty() ? programDir : dataDir) + kConfigFileName;
}

}  // namespace lanjing
