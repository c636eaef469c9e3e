// Composite and numeric formatting with the rules the game's texts were written for:
// rounding half away from zero on the value's decimal text, "True"/"False", invariant digits ('.'
// and ',').
//
// [SECTION] arguments   [SECTION] number text helpers   [SECTION] standard formats
// [SECTION] custom formats   [SECTION] composite parser
#include "platform/engine/format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/engine/log.h"

namespace engine {

// [SECTION] arguments

std::int64_t FormatArg::asSigned() const {
    // The kind decides which alternative of the variant is read, since std::get throws on the
    // wrong one. Kinds not named here use the signed one, which is how defaultText reads a Bool.
    if (kind_ == Kind::Unsigned) return static_cast<std::int64_t>(std::get<std::uint64_t>(value_));
    if (kind_ == Kind::Float || kind_ == Kind::Double)
        return static_cast<std::int64_t>(std::get<double>(value_));
    return std::get<std::int64_t>(value_);
}

std::uint64_t FormatArg::asUnsigned() const {
    if (kind_ == Kind::Unsigned) return std::get<std::uint64_t>(value_);
    // A negative value wraps modulo 2^64, which gives the two's complement bits that format 'X'
    // prints.
    return static_cast<std::uint64_t>(asSigned());
}

double FormatArg::asDouble() const {
    if (kind_ == Kind::Float || kind_ == Kind::Double) return std::get<double>(value_);
    if (kind_ == Kind::Unsigned) return static_cast<double>(std::get<std::uint64_t>(value_));
    // Integers beyond 2^53 can lose their low digits here, so the exact integer paths use
    // integerDigits() instead.
    return static_cast<double>(std::get<std::int64_t>(value_));
}

namespace {

// [SECTION] number text helpers

bool isIntegerKind(const FormatArg& a) {
    return a.kind() == FormatArg::Kind::Signed || a.kind() == FormatArg::Kind::Unsigned;
}

// Magnitude digits of an integer argument (no sign) and whether it is negative.
std::string integerDigits(const FormatArg& a, bool& negative) {
    if (a.kind() == FormatArg::Kind::Unsigned) {
        negative = false;
        return std::to_string(a.asUnsigned());
    }
    std::int64_t v = a.asSigned();
    negative = v < 0;
    // Negating in unsigned arithmetic avoids the overflow that the smallest 64-bit value would
    // cause; its magnitude comes out as 9223372036854775808.
    std::uint64_t mag =
        negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    return std::to_string(mag);
}

// A rounded magnitude as text. The sign is left to the callers, who combine it with the zero flag
// so that -0.04 with one decimal prints "0.0" and not "-0.0".
struct Fixed {
    std::string intPart;   // at least "0"
    std::string fracPart;  // exactly the requested number of digits
    bool zero = true;      // the rounded value is zero (no minus sign then)
};

// |v| rounded half away from zero to `decimals` places, starting from its decimal text
// with `significant` digits (7 for a float, 15 for a double): 2000.45f is "2000.45" to a
// player, so it shows as "2000.5" with one decimal, not as its binary 2000.4499...
Fixed roundFixed(double v, int decimals, int significant) {
    decimals = std::clamp(decimals, 0, 99);
    char buf[64];
    // The 'e' form has one digit before the point, hence significant - 1 after it: 2000.45f gives
    // "2.000450e+03".
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(v));
    std::string s(buf);  // d.ddddde+XX
    const std::size_t e = s.find('e');
    // Drops the point from the mantissa, leaving "2000450" in that example. The test on e covers a
    // mantissa of a single digit, which has no point.
    std::string digits = s.substr(0, 1) + (e > 2 ? s.substr(2, e - 2) : std::string());
    // Exponent 3 puts the point after four digits, splitting the text into "2000" and "450".
    const int pointAt = std::atoi(s.c_str() + e + 1) + 1;  // digits before the decimal point
    std::string ip, fp;
    // Values below 1 need zeros between the point and the first digit: 0.05 has exponent -2, so
    // one '0' goes in front of "5000000".
    if (pointAt <= 0) {
        ip = "0";
        fp = std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
    } else if (pointAt >= static_cast<int>(digits.size())) {
        // The digits end before the point, so the places that carry no significant digit are
        // filled with zeros.
        ip = digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0');
    } else {
        ip = digits.substr(0, static_cast<std::size_t>(pointAt));
        fp = digits.substr(static_cast<std::size_t>(pointAt));
    }
    // The first dropped digit alone decides. It must be read before the resize below cuts it off:
    // with one decimal, "450" has '5' in second place and rounds up to "5".
    const bool roundUp = fp.size() > static_cast<std::size_t>(decimals) &&
                         fp[static_cast<std::size_t>(decimals)] >= '5';
    // Cuts surplus decimals or pads missing ones with zeros, so the length is right in both cases.
    fp.resize(static_cast<std::size_t>(decimals), '0');
    if (roundUp) {
        // Adds one to the last kept digit across both parts as one string, so a carry can cross
        // the point: 9.96 with one decimal goes from "99" to "00", gains a leading '1' and splits
        // into "10" and "0".
        std::string all = ip + fp;
        int i = static_cast<int>(all.size()) - 1;
        for (; i >= 0; --i) {
            if (all[static_cast<std::size_t>(i)] == '9') {
                all[static_cast<std::size_t>(i)] = '0';
            } else {
                ++all[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0) all.insert(all.begin(), '1');
        // The split counts from the right because a carry out of the top makes the string longer
        // while the number of decimals stays the same.
        ip = all.substr(0, all.size() - fp.size());
        fp = all.substr(all.size() - fp.size());
    }
    while (ip.size() > 1 && ip[0] == '0') ip.erase(0, 1);
    Fixed f;
    f.intPart = ip.empty() ? "0" : ip;
    f.fracPart = fp;
    // Judged on the rounded digits, not on the input, so a small value that rounds away counts as
    // zero.
    f.zero = std::all_of(f.intPart.begin(), f.intPart.end(), [](char c) { return c == '0'; }) &&
             std::all_of(f.fracPart.begin(), f.fracPart.end(), [](char c) { return c == '0'; });
    return f;
}

int significantDigits(const FormatArg& a) { return a.kind() == FormatArg::Kind::Float ? 7 : 15; }

std::string group(const std::string& digits) {
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: "1234567"
        // gets one before '2' and one before '5'. The test on i prevents a leading comma.
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string nonFiniteText(double v) {
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-Infinity" : "Infinity";
}

// "G" style: significant digits, switching to "1.5E+20" for large or tiny magnitudes.
std::string generalText(double v, int precision) {
    if (!std::isfinite(v)) return nonFiniteText(v);
    // Also catches negative zero, which snprintf would print as "-0".
    if (v == 0) return "0";
    char buf[64];
    // "%G" drops trailing zeros and changes to an exponent when that is below -4 or not less than
    // the precision: with 7 digits, 12345678 becomes "1.234568E+07".
    std::snprintf(buf, sizeof buf, "%.*G", precision, v);
    std::string s(buf);
    std::size_t e = s.find('E');
    if (e != std::string::npos) {
        // Shortest mantissa, and an exponent of at least two digits: "1.5E+20", "1E-05".
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        char sign = exp[0];
        std::string digits = exp.substr(1);
        while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
        s = mant + "E" + sign + digits;
    }
    return s;
}

// The text used without a pattern, for arguments that are not numbers, and as the fallback when a
// standard format is refused.
std::string defaultText(const FormatArg& a) {
    switch (a.kind()) {
        case FormatArg::Kind::Bool:
            return a.asSigned() ? "True" : "False";
        case FormatArg::Kind::String:
        case FormatArg::Kind::Char:
            return a.asString();
        case FormatArg::Kind::Signed:
            return std::to_string(a.asSigned());
        case FormatArg::Kind::Unsigned:
            return std::to_string(a.asUnsigned());
        // Single precision shows 7 significant digits, double 15: what players read as
        // "2.5" rather than the float's full binary expansion.
        case FormatArg::Kind::Float:
            return generalText(a.asDouble(), 7);
        case FormatArg::Kind::Double:
            return generalText(a.asDouble(), 15);
    }
    return {};
}

// [SECTION] standard formats

std::optional<std::string> standardText(const FormatArg& a, char letter, int precision,
                                        bool hasPrecision, std::string& error) {
    // The upper-case letter picks the format; the original one is kept because 'X' and 'E' follow
    // its case in their output.
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const bool isInt = isIntegerKind(a);
    const double d = a.asDouble();
    // Comes before the letter is examined, so NaN and infinities give their names under every
    // standard format, with no error set.
    if (!isInt && !std::isfinite(d)) return nonFiniteText(d);
    switch (up) {
        case 'D': {
            if (!isInt) {
                error = "format 'D' needs an integer value";
                // An empty result with the error text set tells valueText to fall back to the
                // default text.
                return std::nullopt;
            }
            bool neg = false;
            std::string digits = integerDigits(a, neg);
            // The precision counts digits without the sign: -5 with "D3" gives "-005".
            if (hasPrecision && static_cast<int>(digits.size()) < precision)
                digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
            return (neg ? "-" : "") + digits;
        }
        case 'X': {
            if (!isInt) {
                error = "format 'X' needs an integer value";
                return std::nullopt;
            }
            std::uint64_t bits = a.asUnsigned();
            // A signed value that fits 32 bits prints as a 32-bit pattern, so -1 gives "FFFFFFFF"
            // and not sixteen digits. Larger values keep all 64 bits.
            if (a.kind() == FormatArg::Kind::Signed && a.asSigned() >= INT32_MIN &&
                a.asSigned() <= INT32_MAX)
                bits = static_cast<std::uint32_t>(a.asSigned());
            char buf[32];
            std::snprintf(buf, sizeof buf, letter == 'x' ? "%llx" : "%llX",
                          static_cast<unsigned long long>(bits));
            std::string s(buf);
            if (hasPrecision && static_cast<int>(s.size()) < precision)
                s.insert(0, static_cast<std::size_t>(precision) - s.size(), '0');
            return s;
        }
        case 'F':
        case 'N':
        case 'P': {
            const int decimals = hasPrecision ? precision : 2;
            Fixed f;
            bool neg = false;
            // Integers take their digits directly, so long ones lose nothing to double. Percent
            // has to multiply first and therefore goes through rounding.
            if (isInt && up != 'P') {
                f.intPart = integerDigits(a, neg);
                f.fracPart.assign(static_cast<std::size_t>(decimals), '0');
                f.zero = f.intPart == "0";
            } else {
                // A percent is scaled before rounding, so its decimals count in the shown number:
                // 0.256 with "P1" gives "25.6%".
                const double v = up == 'P' ? d * 100.0 : d;
                f = roundFixed(v, decimals, significantDigits(a));
                neg = v < 0;
            }
            // The sign comes from the value before rounding, the zero flag from after it; both are
            // needed to leave out the minus of a result such as "0.00".
            std::string s = (neg && !f.zero) ? "-" : "";
            // Only 'F' goes without thousands separators: 1234.5 is "1234.50" with 'F' and
            // "1,234.50" with 'N'.
            s += up == 'F' ? f.intPart : group(f.intPart);
            if (decimals > 0) s += "." + f.fracPart;
            if (up == 'P') s += "%";
            return s;
        }
        case 'G':
            if (isInt) return defaultText(a);
            // "G0" is treated like plain 'G' and uses the digits usual for the value's kind.
            if (hasPrecision && precision > 0) return generalText(d, precision);
            return defaultText(a);
        case 'R': {
            if (isInt) return defaultText(a);
            char buf[64];
            // Gives the shortest text that reads back as the same value. A float must be narrowed
            // first, or 0.1f would show the extra digits of its double form.
            auto res = a.kind() == FormatArg::Kind::Float
                           ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(d))
                           : std::to_chars(buf, buf + sizeof buf, d);
            return std::string(buf, res.ptr);
        }
        case 'E': {
            const int decimals = hasPrecision ? precision : 6;
            char buf[128];
            // The clamp keeps the longest result within the buffer.
            std::snprintf(buf, sizeof buf, letter == 'e' ? "%.*e" : "%.*E",
                          std::clamp(decimals, 0, 60), d);
            std::string s(buf);
            std::size_t e = s.find_first_of("eE");
            // Skips the 'E' and its sign, then pads the exponent to at least three digits: 1.5
            // gives "1.500000E+000".
            std::string digits = s.substr(e + 2);
            while (digits.size() < 3) digits.insert(0, "0");
            return s.substr(0, e + 2) + digits;
        }
        default:
            error = std::string("unknown format '") + letter + "'";
            return std::nullopt;
    }
}

// [SECTION] custom formats

struct CustomSection {
    std::string prefix, suffix;  // literal text around the digits
    int minInt = 0;              // integer digits always shown ('0' placeholders)
    int minDec = 0, maxDec = 0;  // decimals always shown / at most shown
    // Set by a ',' between two integer placeholders, as in "#,##0".
    bool grouping = false;
    int scaleDown = 0;  // trailing ',' before the point divide by 1000 each
    // Multiplies the value by 100; the '%' character itself stays in the literal text.
    bool percent = false;
};

// Splits at each ';' that is neither quoted nor escaped, into at most three sections; later ones
// stay as text. Quotes and backslashes are kept, because parseSection still has to interpret them.
// There is always at least one section, even for an empty pattern.
std::vector<std::string> splitSections(std::string_view pattern) {
    std::vector<std::string> sections(1);
    // Holds the character that opened the quote, so the other kind of quote can stand inside it.
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
            sections.back() += c;
        } else if (c == '\\' && i + 1 < pattern.size()) {
            sections.back() += c;
            sections.back() += pattern[++i];
        } else if (c == '\'' || c == '"') {
            quote = c;
            sections.back() += c;
        } else if (c == ';' && sections.size() < 3) {
            sections.emplace_back();
        } else {
            sections.back() += c;
        }
    }
    return sections;
}

// Reads one section from left to right into counts and flags. For example "#,##0.0#" sets
// grouping, one required integer digit, and one required and at most two shown decimals.
CustomSection parseSection(const std::string& s) {
    CustomSection sec;
    bool seenDigit = false, afterPoint = false;
    // What a comma means depends on what follows it: another integer placeholder makes it
    // grouping, anything else makes it a division by 1000. Until then it waits here.
    bool pendingComma = false;
    int intPlaceholders = 0, intFromFirstZero = -1;
    std::string literal;  // literal text waiting to be placed
    // Text met before the first placeholder goes in front of the number and all later text behind
    // it, even when it stood between two placeholders.
    auto flushLiteral = [&] {
        if (literal.empty()) return;
        if (!seenDigit)
            sec.prefix += literal;
        else
            sec.suffix += literal;
        literal.clear();
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\'' || c == '"') {
            std::size_t end = s.find(c, i + 1);
            // A quote that is never closed runs to the end of the section.
            if (end == std::string::npos) end = s.size();
            literal += s.substr(i + 1, end - i - 1);
            i = end;
            continue;
        }
        if (c == '\\' && i + 1 < s.size()) {
            literal += s[++i];
            continue;
        }
        if (c == '0' || c == '#') {
            if (seenDigit && !literal.empty()) flushLiteral();
            // Has to happen before seenDigit is set, or the leading text would land behind the
            // number.
            if (!seenDigit) flushLiteral();
            seenDigit = true;
            if (pendingComma && !afterPoint) sec.grouping = true;
            pendingComma = false;
            if (afterPoint) {
                ++sec.maxDec;
                // A '0' makes every decimal up to its own place required, so ".#0" always shows
                // two.
                if (c == '0') sec.minDec = sec.maxDec;
            } else {
                ++intPlaceholders;
                // Remembers how many placeholders precede the first '0'; those from there on are
                // required digits.
                if (c == '0' && intFromFirstZero < 0) intFromFirstZero = intPlaceholders - 1;
            }
            continue;
        }
        if (c == '.' && !afterPoint) {
            // A comma directly before the point scales: "0,.0" shows 12300 as "12.3".
            if (pendingComma) sec.scaleDown += 1;
            pendingComma = false;
            afterPoint = true;
            // A point counts as the start of the number, so text after it becomes suffix even if
            // no placeholder came before.
            seenDigit = true;
            continue;
        }
        if (c == ',' && !afterPoint && seenDigit) {
            // Of two commas in a row the first is settled as scaling while the second waits, so
            // "0,," divides by a million once the end of the section settles the other.
            if (pendingComma) sec.scaleDown += 1;
            pendingComma = true;
            continue;
        }
        if (c == '%') sec.percent = true;
        // Ordinary text after a comma settles it as scaling as well: "0,K" shows 12000 as "12K".
        if (pendingComma) {
            sec.scaleDown += 1;
            pendingComma = false;
        }
        literal += c;
    }
    if (pendingComma) sec.scaleDown += 1;
    flushLiteral();
    // In "#0#" there are three placeholders and one stands before the first '0', so two digits are
    // required.
    if (intFromFirstZero >= 0) sec.minInt = intPlaceholders - intFromFirstZero;
    return sec;
}

std::string customText(const FormatArg& a, std::string_view pattern) {
    double v = a.asDouble();
    if (!std::isfinite(v)) return nonFiniteText(v);
    std::vector<std::string> sections = splitSections(pattern);
    const std::string* chosen = &sections[0];
    bool signInSection = false;
    // An empty second section is passed over and the first one is used with an automatic minus. A
    // section of its own decides how a negative looks: "0;(0)" shows -5 as "(5)".
    if (v < 0 && sections.size() >= 2 && !sections[1].empty()) {
        chosen = &sections[1];
        signInSection = true;
    } else if (v == 0 && sections.size() >= 3 && !sections[2].empty()) {
        // Chosen on the value before rounding, so 0.001 still uses the first section even if it
        // ends up shown as zero.
        chosen = &sections[2];
    }
    CustomSection sec = parseSection(*chosen);
    // Percent and scaling change the value before it is rounded, so the pattern's decimals apply
    // to the number shown.
    if (sec.percent) v *= 100.0;
    for (int i = 0; i < sec.scaleDown; ++i) v /= 1000.0;

    std::string intDigits, fracDigits;
    bool zero = false;
    // As long as nothing scales the value, an integer keeps its exact digits and its decimals are
    // plain zeros.
    if (isIntegerKind(a) && !sec.percent && sec.scaleDown == 0) {
        bool neg = false;
        intDigits = integerDigits(a, neg);
        fracDigits.assign(static_cast<std::size_t>(sec.maxDec), '0');
        zero = intDigits == "0";
    } else {
        Fixed f = roundFixed(v, sec.maxDec, significantDigits(a));
        intDigits = f.intPart;
        fracDigits = f.fracPart;
        zero = f.zero;
    }
    // Drops zeros that only '#' placeholders asked for: 2.5 with "0.0#" starts as "50" and ends as
    // "5", while 2 keeps its one required '0'.
    while (static_cast<int>(fracDigits.size()) > sec.minDec && !fracDigits.empty() &&
           fracDigits.back() == '0')
        fracDigits.pop_back();
    // A lone zero is removed first and comes back only if a '0' placeholder asks for it, so 0.5 is
    // ".5" with "#.##" and "0.5" with "0.##".
    if (intDigits == "0") intDigits.clear();
    if (static_cast<int>(intDigits.size()) < sec.minInt)
        intDigits.insert(0, static_cast<std::size_t>(sec.minInt) - intDigits.size(), '0');
    // Grouping follows the padding so that the added zeros are grouped too: 5 with "0,000" gives
    // "0,005".
    if (sec.grouping) intDigits = group(intDigits);

    std::string out;
    // The minus stands before the prefix, so "$0" shows -5 as "-$5". It is left out when the
    // chosen section handles negatives or the result rounded to zero.
    if (v < 0 && !signInSection && !zero) out += '-';
    out += sec.prefix + intDigits;
    // The point appears only if a decimal is left after trimming, so "0.##" shows 3 as "3".
    if (!fracDigits.empty()) out += "." + fracDigits;
    out += sec.suffix;
    return out;
}

// A standard format is one letter with up to two digits, such as "F2". Everything else, including
// a longer pattern that starts with a letter, is read as a custom format.
bool looksStandard(std::string_view pattern, char& letter, int& precision, bool& hasPrecision) {
    if (pattern.empty() || pattern.size() > 3 ||
        !std::isalpha(static_cast<unsigned char>(pattern[0])))
        return false;
    for (std::size_t i = 1; i < pattern.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(pattern[i]))) return false;
    letter = pattern[0];
    hasPrecision = pattern.size() > 1;
    // The copy gives atoi the terminating null that a string_view need not have.
    precision = hasPrecision ? std::atoi(std::string(pattern.substr(1)).c_str()) : 0;
    return true;
}

std::string valueText(const FormatArg& a, std::string_view pattern, std::string& error) {
    // Arguments that are not numbers ignore the pattern without an error.
    if (pattern.empty() || !a.isNumber()) return defaultText(a);
    char letter = 0;
    int precision = 0;
    bool hasPrecision = false;
    if (looksStandard(pattern, letter, precision, hasPrecision)) {
        // On failure the error is already filled in for the caller to log, and the value still
        // appears in its default form.
        if (auto s = standardText(a, letter, precision, hasPrecision, error)) return *s;
        return defaultText(a);
    }
    return customText(a, pattern);
}

// [SECTION] composite parser

void reportError(std::string_view format, const std::string& what) {
    Log::Error("Format error: " + what + " in \"" + std::string(format) + "\"");
}

}  // namespace

std::string FormatValue(const FormatArg& value, std::string_view pattern) {
    std::string error;
    std::string s = valueText(value, pattern, error);
    // Logging happens here and in FormatList, not in the helpers, so that one call reports at most
    // one message.
    if (!error.empty()) reportError(pattern, error);
    return s;
}

// Copies the text in one pass and replaces each placeholder with its argument's text. A problem
// does not stop the output: the faulty part is copied as written, the message is held in error,
// and it is logged once at the end.
std::string FormatList(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    std::string error;
    std::size_t i = 0;
    const std::size_t n = format.size();
    while (i < n) {
        char c = format[i];
        if (c == '}') {
            // A doubled brace stands for one literal brace; a single '}' outside a placeholder is
            // kept but reported.
            if (i + 1 < n && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            if (error.empty()) error = "unmatched '}' at " + std::to_string(i);
            out += '}';
            ++i;
            continue;
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        // A placeholder: {index[,alignment][:format]}
        const std::size_t start = i;
        // The first '}' closes the placeholder, so a pattern cannot contain one, not even in
        // quotes.
        std::size_t close = format.find('}', i + 1);
        if (close == std::string_view::npos) {
            if (error.empty()) error = "unclosed '{' at " + std::to_string(i);
            out.append(format.substr(start));
            // With no closing brace the rest of the text has been copied, so nothing remains to
            // scan.
            break;
        }
        std::string_view body = format.substr(i + 1, close - i - 1);
        // Moved past the placeholder now, so the error branches below can simply continue.
        i = close + 1;
        // Only the first colon separates; later ones belong to the pattern, as in "{0:00:00}".
        std::size_t colon = body.find(':');
        std::string_view head = body.substr(0, colon);
        std::string_view pattern =
            colon == std::string_view::npos ? std::string_view() : body.substr(colon + 1);
        // Searched in the part before the colon, so the comma of "{0:#,##0}" is not taken for an
        // alignment.
        std::size_t comma = head.find(',');
        std::string_view indexText = head.substr(0, comma);
        std::string_view alignText =
            comma == std::string_view::npos ? std::string_view() : head.substr(comma + 1);
        auto trim = [](std::string_view s) {
            while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
            while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
            return s;
        };
        // from_chars does not skip spaces, so they have to be removed first.
        indexText = trim(indexText);
        alignText = trim(alignText);
        int index = -1, align = 0;
        auto r1 = std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
        // The end pointer must reach the end of the text, which refuses input such as "1x" that
        // from_chars would accept in part.
        bool ok = !indexText.empty() && r1.ec == std::errc() &&
                  r1.ptr == indexText.data() + indexText.size() && index >= 0;
        if (ok && comma != std::string_view::npos) {
            auto r2 = std::from_chars(alignText.data(), alignText.data() + alignText.size(), align);
            ok = !alignText.empty() && r2.ec == std::errc() &&
                 r2.ptr == alignText.data() + alignText.size();
        }
        if (!ok) {
            if (error.empty()) error = "bad placeholder '{" + std::string(body) + "}'";
            out.append(format.substr(start, close + 1 - start));
            continue;
        }
        if (static_cast<std::size_t>(index) >= args.size()) {
            if (error.empty())
                error = "index " + std::to_string(index) + " with " + std::to_string(args.size()) +
                        " argument(s)";
            out.append(format.substr(start, close + 1 - start));
            continue;
        }
        std::string text = valueText(args[static_cast<std::size_t>(index)], pattern, error);
        // The cap of 1000 limits how much padding a format text can ask for.
        const std::size_t width = static_cast<std::size_t>(std::min(std::abs(align), 1000));
        if (text.size() < width) {
            // A positive alignment pads on the left and a negative one on the right: 42 gets three
            // spaces before it with "{0,5}" and after it with "{0,-5}". The width is counted in
            // bytes.
            if (align > 0) out.append(width - text.size(), ' ');
            out += text;
            if (align < 0) out.append(width - text.size(), ' ');
        } else {
            // Text that already fills the width is never cut.
            out += text;
        }
    }
    if (!error.empty()) reportError(format, error);
    return out;
}

}  // namespace engine
