// Form field access.
#include "servers/backend/request.h"

#include <charconv>

namespace backend {

// A missing field and one sent empty both give an empty string; has() tells them apart. The static
// kEmpty keeps that reference valid after the call.
const std::string& Form::get(const std::string& key) const {
    static const std::string kEmpty;
    auto it = fields_.find(key);
    return it == fields_.end() ? kEmpty : it->second;
}

std::optional<std::int64_t> Form::integer(const std::string& key) const {
    auto it = fields_.find(key);
    if (it == fields_.end()) return std::nullopt;
    return parseInteger(it->second);
}

std::optional<std::int64_t> parseInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* begin = text.data();
    if (*begin == '+') ++begin;
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    // The end check refuses trailing text such as "12a"; ec reports a value beyond 64 bits.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace backend
