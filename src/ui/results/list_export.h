// The results list written out: CSV for spreadsheet programs, JSON for other programs, and the
// write that replaces the target file whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lanjing {

struct ExportRow {
    std::string group;
    std::int64_t size = 0;  // bytes
    std::string path;       // exact bytes
};

// UTF-8 with a byte order mark; a header "组,大小（字节）,路径" and one line per row, CRLF line
// ends, fields quoted where they hold a comma, a quote or a line break. When some path is not
// valid UTF-8, a first comment line says so, and in every path each invalid byte is written
// \xHH and "\" itself "\\", so that the file still names every path exactly.
std::string csvText(const std::vector<ExportRow>& rows);

// {"groups":[{"size":N,"files":["..."]}]}: one object per group in list order (rows of a group
// gathered at its first row); a path that is not valid UTF-8 is {"bytes_hex":"..."}.
std::string jsonText(const std::vector<ExportRow>& rows);

// True when the bytes are valid UTF-8.
bool isUtf8(const std::string& bytes);

// Writes bytes to path through a temporary file in the same folder, synced and renamed over the
// target: the target is the old file or the whole new one, never a part. A new file gets the
// permissions that the umask leaves; an existing one keeps its own. Returns "" or the system's
// error text.
std::string writeFileWhole(const std::string& path, const std::string& bytes);

}  // namespace lanjing
