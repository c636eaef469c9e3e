// The Prometheus text exposition format (0.0.4), written the same way by both daemons:
// a family's HELP and TYPE lines, then its samples with escaped label values.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace daemonkit {

struct MetricLabel {
    std::string_view name;
    std::string_view value;  // escaped when written
};

class MetricsText {
  public:
    MetricsText() { text_.reserve(4096); }

    // Starts a family: "# HELP name help" and "# TYPE name type".
    MetricsText& family(std::string_view name, std::string_view type, std::string_view help);
    template <std::integral T>
    MetricsText& sample(std::string_view name, T value,
                        std::initializer_list<MetricLabel> labels = {}) {
        if constexpr (std::is_signed_v<T>)
            return integer(name, static_cast<std::int64_t>(value), labels);
        else
            return unsignedInteger(name, static_cast<std::uint64_t>(value), labels);
    }
    MetricsText& sample(std::string_view name, double value,
                        std::initializer_list<MetricLabel> labels = {});

    // A summary's quantile samples, then its _sum and _count.
    MetricsText& summaryQuantile(std::string_view name, double quantile, double value);
    MetricsText& summaryTotals(std::string_view name, double sum, std::uint64_t count);

    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }

  private:
    void head(std::string_view name, std::initializer_list<MetricLabel> labels);
    MetricsText& integer(std::string_view name, std::int64_t value,
                         std::initializer_list<MetricLabel> labels);
    MetricsText& unsignedInteger(std::string_view name, std::uint64_t value,
                                 std::initializer_list<MetricLabel> labels);

    std::string text_;
};

}  // namespace daemonkit
