// Numbers as text: 13 significant digits, plain decimals, no trailing zeros or point.
#include <gtest/gtest.h>

#include "platform/number_text.h"

namespace lanjing {
namespace {

TEST(NumberText, ThirteenSignificantDigitsInPlainDecimals) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {50.0, "50"},
        {0.5, "0.5"},
        {-2.5, "-2.5"},
        {100.0, "100"},
        {1.0 / 3, "0.3333333333333"},
        {2.0 / 3, "0.6666666666667"},
        {0.33 * 100, "33"},             // a product just off a whole number
        {0.67 * 100, "67"},
        {1e-5, "0.00001"},
        {1234567890123.0, "1234567890123"},
        {12345678901234567.0, "12345678901230000"},
        {123.456789012345, "123.4567890123"},     // cut to 13 digits, rounded
        {999999999999.96, "1000000000000"},       // rounding carries into a new digit
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace lanjing
