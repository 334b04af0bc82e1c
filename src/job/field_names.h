// The names of the two fields of the record store: the full path and the size of each file.
#pragma once

namespace lanjing {

inline constexpr const char* kPathFieldName = "文件路径与文件名";
inline constexpr const char* kSizeFieldName = "文件大小";

}  // namespace lanjing
