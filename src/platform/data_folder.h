// Where the program keeps its ini file and its database folder: beside a portable copy, or in
// the user's data folder for an installed one.
#pragma once

#include <optional>
#include <string>

namespace lanjing {

// The folder for the ini file and the database folder, without a trailing "/":
// - programDir itself when the user may write there and the program is not an installed copy
//   (a portable copy keeps its data beside it);
// - otherwise the user's data folder, $XDG_DATA_HOME/lanjing (by default ~/.local/share/lanjing),
//   made with mode 0700 when it is missing.
// An installed copy is one whose metainfo lies in ../share/metainfo beside its folder, so that a
// user who may write to the system's program folder (root) never leaves data there.
// Empty when neither place can be used.
std::optional<std::string> dataFolder(const std::string& programDir);

}  // namespace lanjing
