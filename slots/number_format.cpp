// Digit-pattern formatting for the machine's gold, bet and win texts.
#include "slots/number_format.h"

#include <cmath>
#include <cstdio>

namespace Korvo::Slots {

std::string formatNumber(double value, std::string_view pattern) {
    const size_t dot = pattern.find('.');
    const std::string_view intPart = pattern.substr(0, dot);
    const std::string_view fracPart = dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
    int minInt = 0;
    for (char c : intPart) minInt += c == '0';
    const bool group = intPart.find(',') != std::string_view::npos;
    int fixed = 0, optional = 0;
    for (char c : fracPart) {
        if (c == '0') ++fixed;
        if (c == '#') ++optional;
    }
    const int decimals = fixed + optional;
    if (!std::isfinite(value)) return value != value ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");

    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::fabs(value) * scale);  // half away from zero
    const bool negative = value < 0 && rounded != 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", rounded);
    std::string digits = buf;
    if (static_cast<int>(digits.size()) <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - decimals);
    std::string frac = digits.substr(digits.size() - decimals);
    while (static_cast<int>(frac.size()) > fixed && !frac.empty() && frac.back() == '0') frac.pop_back();
    if (whole == "0" && minInt == 0) whole.clear();
    if (static_cast<int>(whole.size()) < minInt) whole.insert(0, minInt - whole.size(), '0');
    if (group && whole.size() > 3) {
        std::string g;
        for (size_t i = 0; i < whole.size(); ++i) {
            if (i > 0 && (whole.size() - i) % 3 == 0) g += ',';
            g += whole[i];
        }
        whole = g;
    }
    std::string out = negative ? "-" : "";
    out += whole;
    if (!frac.empty()) out += "." + frac;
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
