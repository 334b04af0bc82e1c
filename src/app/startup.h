// Start-up helpers: the two database fields and the staging database made when missing.
#pragma once

#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/record_database.h"

namespace lanjing {

// Fills state.fieldNames and state.fieldDefs with the path field and the size field, in that order.
void defineFields(AppState& state);

// True when a file or directory named file exists (it is neither opened nor inspected), or when
// a database with these fields has just been created there.
bool ensureDatabase(const std::string& file, const std::vector<FieldDef>& defs, RecordDatabase& db);

}  // namespace lanjing
