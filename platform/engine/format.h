// Composite formatting for the game's texts: "{0}", "{1:00}", "{0:D2}", "{0:F2}", "{0:N0}",
// "{0,5}", "{{" escapes, so strings read exactly as the game prints them.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace engine {

// One argument of a composite format, captured by value.
class FormatArg {
  public:
    enum class Kind : std::uint8_t { Signed, Unsigned, Float, Double, String, Bool, Char };

    FormatArg(bool v) : kind_(Kind::Bool), value_(static_cast<std::int64_t>(v)) {}
    FormatArg(char v) : kind_(Kind::Char), value_(std::string(1, v)) {}
    template <std::signed_integral T>
    FormatArg(T v) : kind_(Kind::Signed), value_(static_cast<std::int64_t>(v)) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>) FormatArg(T v)
        : kind_(Kind::Unsigned), value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(float v) : kind_(Kind::Float), value_(static_cast<double>(v)) {}
    FormatArg(double v) : kind_(Kind::Double), value_(v) {}
    FormatArg(std::string_view v) : kind_(Kind::String), value_(std::string(v)) {}
    FormatArg(const std::string& v) : kind_(Kind::String), value_(v) {}
    FormatArg(const char* v) : kind_(Kind::String), value_(std::string(v ? v : "")) {}
    // Enumerations print as their number, as the game's texts show them.
    template <class E>
    requires std::is_enum_v<E> FormatArg(E v)
        : FormatArg(static_cast<std::underlying_type_t<E>>(v)) {}

    Kind kind() const { return kind_; }
    bool isNumber() const { return kind_ <= Kind::Double; }
    std::int64_t asSigned() const;
    std::uint64_t asUnsigned() const;
    double asDouble() const;
    const std::string& asString() const { return std::get<std::string>(value_); }

  private:
    Kind kind_;
    std::variant<std::int64_t, std::uint64_t, double, std::string> value_;
};

// Formats with the arguments given; a malformed format (it often comes from data) is
// logged and the faulty placeholder is kept as written, so the caller still gets a text.
std::string FormatList(std::string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
    return FormatList(format, list);
}

// One value with a numeric format string, as `value.ToString("N0")` reads in game code:
// standard ("D2", "F1", "N0", "G", "X4", "P0", "E2") or custom ("00", "0.0", "#,##0.00").
std::string FormatValue(const FormatArg& value, std::string_view pattern = {});

}  // namespace engine
