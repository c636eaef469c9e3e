// Form encoding.
#include "platform/http/form.h"

namespace http {

// The pointer refers into fields_, so a later AddField may invalidate it. Null means the key is
// absent, while a field with an empty value gives a pointer to an empty string.
const std::string* Form::find(std::string_view key) const {
    for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

std::string Form::encode() const {
    std::string out;
    for (const auto& [k, v] : fields_) {
        // Every field writes at least its "=", so out is empty only before the first one.
        if (!out.empty()) out += '&';
        out += urlEncode(k);
        out += '=';
        out += urlEncode(v);
    }
    return out;
}

std::string urlEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Unsigned, so that bytes from 0x80 up give a valid index in the shift below: 0xE9 becomes
    // "%E9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string urlDecode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            // urlEncode writes a space as "%20", but form data may also carry it as "+"; a literal
            // plus arrives as "%2B".
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && value(text[i + 1]) >= 0 &&
                   value(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. An incomplete or non-hex escape falls
            // through and is copied unchanged, so "100%" stays as it is.
            out += static_cast<char>(value(text[i + 1]) * 16 + value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace http
