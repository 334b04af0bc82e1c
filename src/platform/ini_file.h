// The configuration file: a small ini file in UTF-8, read and written key by key.
#pragma once

#include <string>

namespace lanjing {

// The value of key in section; "" when the file, the section or the key is missing.
std::string readIniValue(const std::string& file, const std::string& section, const std::string& key);

// Sets key in section to value, creating the file and the section when missing and keeping
// everything else in the file. Returns false when the file could not be written.
bool writeIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value);

}  // namespace lanjing
