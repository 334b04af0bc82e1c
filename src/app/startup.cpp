// Start-up helpers: the two database fields and the staging database made when missing.
#include "app/startup.h"

#include "platform/paths.h"

namespace lanjing {

void defineFields(AppState& state) {
    state.fieldNames = {kPathFieldName, kSizeFieldName};
    state.fieldDefs = {FieldDef{kPathFieldName, kFieldTypeText, 512}, FieldDef{kSizeFieldName, kFieldTypeInt64, 512}};
}

bool ensureDatabase(const std::string& file, const std::vector<FieldDef>& defs, RecordDatabase& db) {
    if (pathExists(file)) return true;
    return db.create(file, defs);
}

}  // namespace lanjing
