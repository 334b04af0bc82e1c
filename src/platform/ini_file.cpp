// The configuration file through GLib's key files: values read and written key by key, with
// comments and other sections of the file kept as they are.
#include "platform/ini_file.h"

#include <glib.h>

#include <string_view>

namespace lanjing {

namespace {

// Key files only know "#" comments, ini files mostly ";" ones. A ";" line is carried through the
// key file as a "#" comment with this marker after the "#", and turned back when saved.
constexpr std::string_view kSemicolonMark = "#\x1f";

std::string markSemicolonComments(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] == ';') out += kSemicolonMark;
        out += line;
        start = end;
    }
    return out;
}

std::string unmarkSemicolonComments(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(start, end - start);
        if (line.substr(0, kSemicolonMark.size()) == kSemicolonMark) line.remove_prefix(kSemicolonMark.size());
        out += line;
        start = end;
    }
    return out;
}

// Owns a GKeyFile filled from a file, and the error of the load.
struct KeyFile {
    GKeyFile* keys = g_key_file_new();
    GError* error = nullptr;
    ~KeyFile() {
        g_clear_error(&error);
        g_key_file_free(keys);
    }
    bool load(const std::string& path) {
        gchar* contents = nullptr;
        gsize length = 0;
        if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) return false;
        const std::string text = markSemicolonComments(std::string_view(contents, length));
        g_free(contents);
        return g_key_file_load_from_data(
            keys, text.data(), text.size(),
            static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), &error);
    }
    bool missingFile() const { return error && g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT); }
};

}  // namespace

std::string readIniValue(const std::string& file, const std::string& section, const std::string& key) {
    KeyFile keyFile;
    if (!keyFile.load(file)) return std::string();
    gchar* value = g_key_file_get_string(keyFile.keys, section.c_str(), key.c_str(), nullptr);
    if (!value) return std::string();
    std::string result(value);
    g_free(value);
    return result;
}

bool writeIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) {
    KeyFile keyFile;
    // A file that exists but cannot be read or understood is left alone rather than replaced by
    // one that would lose its content.
    if (!keyFile.load(file) && !keyFile.missingFile()) return false;
    g_key_file_set_string(keyFile.keys, section.c_str(), key.c_str(), value.c_str());
    gsize length = 0;
    gchar* data = g_key_file_to_data(keyFile.keys, &length, nullptr);
    if (!data) return false;
    const std::string text = unmarkSemicolonComments(std::string_view(data, length));
    g_free(data);
    // Written to a new file and renamed over the old one, so a failed write leaves the old file.
    return g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace lanjing
