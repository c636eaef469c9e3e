// Label escaping and number formatting of the exposition format.
#include "servers/common/metrics_text.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>

namespace daemonkit {

namespace {

// Builds the metrics page by appending to one string, text_. family() writes the two header lines;
// each sample goes through head() for its name and labels, then adds a space, the value and a
// newline. Nothing checks the order, so a caller must write a family before its samples. Only
// label values are escaped, a"b becoming a\"b; names and help texts go out as given.
void appendEscaped(std::string& out, std::string_view value) {
    for (char c : value) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
}

// Spells out the special values because fmt would write "nan" and "inf", which differ from the
// format's own spelling.
void appendNumber(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value > 0 ? "+Inf" : "-Inf";
    } else {
        fmt::format_to(std::back_inserter(out), "{}", value);
    }
}

}  // namespace

MetricsText& MetricsText::family(std::string_view name, std::string_view type,
                                 std::string_view help) {
    fmt::format_to(std::back_inserter(text_), "# HELP {} {}\n# TYPE {} {}\n", name, help, name,
                   type);
    return *this;
}

void MetricsText::head(std::string_view name, std::initializer_list<MetricLabel> labels) {
    text_ += name;
    // Without labels the braces are left out too, giving "name 1" rather than "name{} 1".
    if (labels.size() == 0) return;
    text_ += '{';
    bool first = true;
    for (const MetricLabel& l : labels) {
        if (!first) text_ += ',';
        first = false;
        text_ += l.name;
        text_ += "=\"";
        appendEscaped(text_, l.value);
        text_ += '"';
    }
    text_ += '}';
}

MetricsText& MetricsText::integer(std::string_view name, std::int64_t value,
                                  std::initializer_list<MetricLabel> labels) {
    // Integers keep a path of their own because a double is exact only up to 2^53:
    // 9007199254740993 would come out as 9007199254740992.
    head(name, labels);
    fmt::format_to(std::back_inserter(text_), " {}\n", value);
    return *this;
}

MetricsText& MetricsText::unsignedInteger(std::string_view name, std::uint64_t value,
                                          std::initializer_list<MetricLabel> labels) {
    head(name, labels);
    fmt::format_to(std::back_inserter(text_), " {}\n", value);
    return *this;
}

MetricsText& MetricsText::sample(std::string_view name, double value,
                                 std::initializer_list<MetricLabel> labels) {
    head(name, labels);
    text_ += ' ';
    appendNumber(text_, value);
    text_ += '\n';
    return *this;
}

MetricsText& MetricsText::summaryQuantile(std::string_view name, double quantile, double value) {
    // MetricLabel only views its text, so the string needs a name that outlives the call. A
    // quantile of 0.99 gives {quantile="0.99"}.
    const std::string q = fmt::format("{}", quantile);
    return sample(name, value, {{"quantile", q}});
}

MetricsText& MetricsText::summaryTotals(std::string_view name, double sum, std::uint64_t count) {
    const std::string base(name);
    sample(base + "_sum", sum);
    // The unsigned count picks the integral template and is written exactly, while the sum above
    // takes the double overload.
    return sample(base + "_count", count);
}

}  // namespace daemonkit
