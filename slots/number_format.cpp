// Digit-pattern formatting for the machine's gold, bet and win texts.
#include "slots/number_format.h"

#include <cmath>
#include <cstdio>

namespace Korvo::Slots {

std::string formatNumber(double value, std::string_view pattern) {
    const size_t dot = pattern.find('.');
    const std::string_view intPart = pattern.substr(0, dot);
    const std::string_view fracPart =
        dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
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

    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::fabs(value) * scale);  // half away from zero
    const bool negative = value < 0 && rounded != 0;
    const double wholeValue = std::floor(rounded / scale);
    const double fracValue = rounded - wholeValue * scale;
    char buf[400];
    if (wholeValue == 0 && minInt == 0)
        buf[0] = '\0';
    else
        std::snprintf(buf, sizeof buf, "%0*.0f", minInt, wholeValue);
    const std::string plain = buf;
    std::string whole;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (group && i > 0 && (plain.size() - i) % 3 == 0) whole.push_back(',');
        whole.push_back(plain[i]);
    }
    std::string frac;
    if (decimals > 0) {
        std::snprintf(buf, sizeof buf, "%0*.0f", decimals, fracValue);
        frac = buf;
    }
    while (static_cast<int>(frac.size()) > fixed && frac.back() == '0') frac.pop_back();
    std::string out;
    if (negative) out.push_back('-');
    out.append(whole);
    if (!frac.empty()) {
        out.push_back('.');
        out.append(frac);
    }
    if (out.empty() || out == "-") out = "0";
    return out;
}

std::string plainNumber(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7g", value);
    std::string s = buf;
    if (s.find('e') == std::string::npos) return s;
    // Large values: whole digits rather than an exponent.
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
}

}  // namespace Korvo::Slots
