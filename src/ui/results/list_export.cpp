// Writing the results list out as CSV or JSON, and the whole-or-nothing file write.
#include "ui/results/list_export.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_map>

namespace lanjing {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Two lowercase hex digits, high nibble first; 0xC3 gives "c3".
std::string hexByte(unsigned char byte) { return {kHexDigits[byte >> 4], kHexDigits[byte & 15]}; }

// A path with "\" as "\\" and every byte that is not part of valid UTF-8 as \xHH.
std::string escapedPath(const std::string& path) {
    std::string text;
    const char* rest = path.data();
    const char* end = rest + path.size();
    while (rest < end) {
        const char* validEnd = nullptr;
        // g_utf8_validate sets validEnd at the first invalid byte, or at end. The valid part
        // before it is copied with each backslash doubled.
        g_utf8_validate(rest, end - rest, &validEnd);
        for (const char* c = rest; c < validEnd; ++c) text += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
        // A single invalid byte is written as \xHH and validation resumes right after it, so 'a',
        // 0xFF, 'b' becomes a\xffb.
        if (validEnd < end) text += "\\x" + hexByte(static_cast<unsigned char>(*validEnd++));
        rest = validEnd;
    }
    return text;
}

// A JSON string of valid UTF-8 text: quote, backslash and control characters escaped.
std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) quoted += "\\u00" + hexByte(static_cast<unsigned char>(c));
            else quoted += c;
        }
    }
    return quoted + "\"";
}

std::string csvField(const std::string& text) {
    // Fields without a comma, quote, CR or LF stay bare. Otherwise quotes are doubled inside
    // quotes, so a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The umask, read without changing it (umask() would change it for every thread a moment).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    // If no Umask line can be read, 022 is assumed.
    return 022;
}

// This must be called straight after the failing call, before anything else can change errno.
std::string systemError() { return std::strerror(errno); }

}  // namespace

bool isUtf8(const std::string& bytes) {
    return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
}

std::string csvText(const std::vector<ExportRow>& rows) {
    bool escaped = false;
    // One invalid path switches escaping on for every path, so a backslash means the same thing
    // throughout the file.
    for (const ExportRow& row : rows) escaped = escaped || !isUtf8(row.path);
    // These bytes are the UTF-8 byte order mark.
    std::string text = "\xEF\xBB\xBF";
    if (escaped) text += "# 有的路径不是有效的 UTF-8：路径中无效的字节写作 \\xHH，反斜杠写作 \\\\\r\n";
    text += "组,大小（字节）,路径\r\n";
    for (const ExportRow& row : rows)
        text += csvField(row.group) + "," + std::to_string(row.size) + "," +
                csvField(escaped ? escapedPath(row.path) : row.path) + "\r\n";
    return text;
}

std::string jsonText(const std::vector<ExportRow>& rows) {
    // Groups in the order of their first row, each with its files in list order.
    std::vector<std::pair<std::int64_t, std::vector<const std::string*>>> groups;
    std::unordered_map<std::string, std::size_t> indexOf;
    for (const ExportRow& row : rows) {
        // A group's first row fixes both its position and the size written for it.
        auto [place, added] = indexOf.try_emplace(row.group, groups.size());
        if (added) groups.emplace_back(row.size, std::vector<const std::string*>());
        // The pointers stay valid because rows is not changed while the text is built.
        groups[place->second].second.push_back(&row.path);
    }
    std::string text = "{\"groups\":[";
    for (std::size_t g = 0; g < groups.size(); ++g) {
        text += (g ? ",{\"size\":" : "{\"size\":") + std::to_string(groups[g].first) + ",\"files\":[";
        for (std::size_t f = 0; f < groups[g].second.size(); ++f) {
            const std::string& path = *groups[g].second[f];
            if (f) text += ",";
            if (isUtf8(path)) {
                text += jsonString(path);
            } else {
                text += "{\"bytes_hex\":\"";
                // Every byte is written as hex, the valid ones too.
                for (const char c : path) text += hexByte(static_cast<unsigned char>(c));
                text += "\"}";
            }
        }
        text += "]}";
    }
    return text + "]}\n";
}

std::string writeFileWhole(const std::string& path, const std::string& bytes) {
    const auto slash = path.rfind('/');
    // The folder keeps its trailing slash, so the temporary is created beside the target and
    // rename stays within one file system. "/a/b.csv" gives "/a/.b.csv.XXXXXX".
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + "." + name + ".XXXXXX";
    // mkostemp fills in the XXXXXX in place and creates a new file. O_CLOEXEC keeps the descriptor
    // out of child processes.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return systemError();

    struct stat old {};
    // An existing target's permission and special bits are copied. A new file gets 0666 minus the
    // umask, so a umask of 022 gives 0644.
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~currentUmask());
    std::string error;
    for (std::size_t done = 0; error.empty() && done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried, and a short write continues from done.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) error = systemError();
        else done += static_cast<std::size_t>(written);
    }
    // The permissions are set explicitly, since the temporary was created with mkostemp's own
    // mode.
    if (error.empty() && ::fchmod(fd, mode) != 0) error = systemError();
    // Syncing before the rename means the name never points at data that is not yet on disk.
    if (error.empty() && ::fsync(fd) != 0) error = systemError();
    // close always runs, but its error is reported only when nothing failed before it.
    if (::close(fd) != 0 && error.empty()) error = systemError();
    if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) error = systemError();
    // After any failure the temporary is removed, and the target keeps its old contents.
    if (!error.empty()) ::unlink(temporary.c_str());
    return error;
}

}  // namespace lanjing
