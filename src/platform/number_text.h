// Numbers as the program writes them in its texts.
#pragma once

#include <string>

namespace lanjing {

// A double as plain decimal text with at most 13 significant digits, without trailing zeros and
// without a trailing decimal point (1.0 gives "1", 1.0 / 3 gives "0.3333333333333").
std::string numberText(double value);

}  // namespace lanjing
