// Digit-pattern formatting for the machine's gold, bet and win texts.
#include "slots/number_format.h"

#include <cmath>
#include <cstdio>

namespace Korvo::Slots {

// Turns doubles into display text in two ways. formatNumber reads digit counts out of the pattern,
// scales and rounds the magnitude once, then prints the whole and the fractional part separately,
// so a carry from rounding reaches the whole part. plainNumber leaves digits and rounding to
// snprintf. Neither keeps state between calls.
std::string formatNumber(double value, std::string_view pattern) {
    const size_t dot = pattern.find('.');
    const std::string_view intPart = pattern.substr(0, dot);
    const std::string_view fracPart =
        dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
    // "#,##0.00" gives minInt 1, grouping on, two fixed decimals and no optional ones.
    int minInt = 0;
    for (char c : intPart) minInt += c == '0';
    const bool group = intPart.find(',') != std::string_view::npos;
    int fixed = 0, optional = 0;
    for (char c : fracPart) {
        if (c == '0') ++fixed;
        if (c == '#') ++optional;
    }
    const int decimals = fixed + optional;
    if (!std::isfinite(value))
        return value != value ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");

    // 1234.5 with two decimals: rounded is 123450, wholeValue 1234 and fracValue 50, which ends as
    // "1,234.50" when grouped.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::fabs(value) * scale);  // half away from zero
    // -0.001 at two decimals rounds to 0 and must not show as "-0.00".
    const bool negative = value < 0 && rounded != 0;
    const double wholeValue = std::floor(rounded / scale);
    const double fracValue = rounded - wholeValue * scale;
    // Built in one buffer: the text is short, and string appends here trip a false
    // overlap warning of the compiler at high optimisation.
    char digits[400];
    int wholeLength = 0;
    if (wholeValue != 0 || minInt > 0)
        wholeLength = std::snprintf(digits, sizeof digits, "%0*.0f", minInt, wholeValue);
    char out[600];
    int n = 0;
    if (negative) out[n++] = '-';
    for (int i = 0; i < wholeLength && n < 500; ++i) {
        // A comma goes in where the digits left are a multiple of three: in 1234 that is at i = 1.
        if (group && i > 0 && (wholeLength - i) % 3 == 0) out[n++] = ',';
        out[n++] = digits[i];
    }
    if (wholeLength == 0 && decimals == 0) out[n++] = '0';
    if (decimals > 0) {
        // Padding keeps leading zeros, so a fracValue of 5 at two decimals prints "05". Zeros at
        // the end are then cut back to the fixed count: 1.5 with "0.0#" gives "1.5".
        int fracLength = std::snprintf(digits, sizeof digits, "%0*.0f", decimals, fracValue);
        while (fracLength > fixed && digits[fracLength - 1] == '0') --fracLength;
        if (fracLength > 0) {
            if (wholeLength == 0) out[n++] = '0';
            out[n++] = '.';
            for (int i = 0; i < fracLength && n < 590; ++i) out[n++] = digits[i];
        } else if (wholeLength == 0) {
            out[n++] = '0';
        }
    }
    if (n == 1 && out[0] == '-') out[0] = '0';
    return std::string(out, static_cast<size_t>(n));
}

std::string plainNumber(double value) {
    char buf[64];
    // %.7g changes to an exponent from eight whole digits on: 12345678 comes out as 1.234568e+07
    // and is printed again below as "12345678".
    std::snprintf(buf, sizeof buf, "%.7g", value);
    std::string s = buf;
    if (s.find('e') == std::string::npos) return s;
    // Large values: whole digits rather than an exponent.
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
}

}  // namespace Korvo::Slots
