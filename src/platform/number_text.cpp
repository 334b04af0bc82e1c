// Numbers as the program writes them in its texts: 13 significant digits, plain decimal notation.
#include "platform/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lanjing {

std::string numberText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return "0";

    // Round to 13 significant digits: "d.dddddddddddde±x".
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.12e", value);
    std::string mantissa;
    const char* cursor = scientific;
    const bool negative = *cursor == '-';
    if (negative) ++cursor;
    for (; *cursor && *cursor != 'e'; ++cursor)
        if (*cursor != '.') mantissa.push_back(*cursor);
    const int exponent = std::atoi(cursor + 1);
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

    // Place the decimal point: the first digit stands for 10^exponent.
    std::string digits;
    if (exponent < 0) {
        digits = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
    } else if (static_cast<std::size_t>(exponent) + 1 >= mantissa.size()) {
        digits = mantissa + std::string(static_cast<std::size_t>(exponent) + 1 - mantissa.size(), '0');
    } else {
        digits = mantissa.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                 mantissa.substr(static_cast<std::size_t>(exponent) + 1);
    }
    return negative ? "-" + digits : digits;
}

}  // namespace lanjing
