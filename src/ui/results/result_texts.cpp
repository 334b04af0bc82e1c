// Texts of the results list: folder and name of a path, size texts.
#include "ui/results/result_texts.h"

#include <array>

namespace lanjing {

SplitPath splitPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string sizeText(std::int64_t size) {
    if (size < 1024) return std::to_string(size) + " 字节";
    static constexpr std::array<const char*, 7> kUnits{"字节", "KB", "MB", "GB", "TB", "PB", "EB"};
    // Hundredths of the value in the chosen unit, truncated; integers keep every byte exact.
    const auto bytes = static_cast<unsigned __int128>(size);
    std::size_t unit = 1;
    unsigned __int128 divisor = 1024;
    while (unit + 1 < kUnits.size() && bytes >= divisor * 1000) {
        divisor *= 1024;
        ++unit;
    }
    const auto hundredths = static_cast<std::uint64_t>(bytes * 100 / divisor);
    std::string number;
    if (hundredths < 1000) {  // below 10: two decimals
        const std::string fraction = std::to_string(hundredths % 100);
        number = std::to_string(hundredths / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction;
    } else if (hundredths < 10000) {  // below 100: one decimal
        number = std::to_string(hundredths / 100) + "." + std::to_string(hundredths / 10 % 10);
    } else {
        number = std::to_string(hundredths / 100);
    }
    return number + " " + kUnits[unit];
}

std::string fileGoneMessage(const std::string& path) { return "找不到这个文件，它可能已被移走或删除：\n" + path; }

}  // namespace lanjing
