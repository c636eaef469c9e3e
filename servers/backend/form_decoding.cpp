// Query, urlencoded and multipart decoding.
#include "servers/backend/form_decoding.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace backend {
namespace {

// Decodes request text into the fields of a Form. addBodyFields picks the decoder by content type:
// urlencoded text is split at "&" and "=" and then unescaped, while multipart bodies are walked
// from delimiter to delimiter and their fields copied unescaped. Fields go into the caller's Form
// as they are found, so those before a malformed part are already set when false is returned.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The value of parameter `name` in a header value such as
// `form-data; name="field"; filename="a.txt"` (quotes removed); nullopt when absent.
std::optional<std::string> headerParameter(std::string_view value, std::string_view name) {
    // Starts at the first ";", so whatever stands before it, such as "form-data", is never taken
    // for a parameter.
    std::size_t pos = value.find(';');
    while (pos != std::string_view::npos) {
        std::string_view rest = value.substr(pos + 1);
        const std::size_t end = rest.find(';');
        std::string_view item = trim(rest.substr(0, end));
        const std::size_t eq = item.find('=');
        // Equal length plus a matching prefix amounts to equality without regard to case; the
        // prefix alone would let "names" match "name".
        if (eq != std::string_view::npos && trim(item.substr(0, eq)).size() == name.size() &&
            startsWithNoCase(trim(item.substr(0, eq)), name)) {
            std::string_view v = trim(item.substr(eq + 1));
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return std::string(v);
        }
        // end counts from pos + 1, so both are added to get back to an index in value: a ";" at 9
        // and the next at 9 within rest give 19.
        pos = end == std::string_view::npos ? end : pos + 1 + end;
    }
    return std::nullopt;
}

bool addMultipartFields(std::string_view body, std::string_view boundary, Form& form) {
    const std::string delimiter = "--" + std::string(boundary);
    // Text before the first delimiter is skipped.
    std::size_t pos = body.find(delimiter);
    if (pos == std::string_view::npos) return false;
    pos += delimiter.size();
    for (;;) {
        // After a delimiter, "--" closes the body and a line break opens another part. A body that
        // stops here yields a shorter piece and is refused.
        if (body.substr(pos, 2) == "--") return true;
        if (body.substr(pos, 2) != "\r\n") return false;
        pos += 2;
        const std::size_t headersEnd = body.find("\r\n\r\n", pos);
        if (headersEnd == std::string_view::npos) return false;
        const std::size_t contentStart = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so it is searched for too
        // and stays out of the field's value.
        const std::size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string_view::npos) return false;

        std::optional<std::string> name;
        bool isFile = false;
        std::string_view headers = body.substr(pos, headersEnd - pos);
        while (!headers.empty()) {
            const std::size_t lineEnd = headers.find("\r\n");
            const std::string_view line = headers.substr(0, lineEnd);
            headers = lineEnd == std::string_view::npos ? std::string_view()
                                                        : headers.substr(lineEnd + 2);
            if (!startsWithNoCase(line, "content-disposition:")) continue;
            name = headerParameter(line, "name");
            isFile = headerParameter(line, "filename").has_value();
        }
        // Parts with a filename are dropped, as are parts without a name; neither makes the body
        // malformed.
        if (name && !isFile)
            form.set(*name, std::string(body.substr(contentStart, next - contentStart)));
        pos = next + 2 + delimiter.size();
    }
}

}  // namespace

std::string decodeUrl(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

void addUrlEncodedFields(std::string_view text, Form& form) {
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        // Splitting comes before unescaping, so an escaped "%26" or "%3D" stays inside its name or
        // value. Only the first "=" separates: "a=b=c" sets a to "b=c".
        const std::string_view item = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            form.set(decodeUrl(item, true), {});
        else
            form.set(decodeUrl(item.substr(0, eq), true), decodeUrl(item.substr(eq + 1), true));
    }
}

bool addBodyFields(std::string_view contentType, std::string_view body, Form& form) {
    if (startsWithNoCase(contentType, "application/x-www-form-urlencoded")) {
        addUrlEncodedFields(body, form);
        return true;
    }
    if (startsWithNoCase(contentType, "multipart/form-data")) {
        const auto boundary = headerParameter(contentType, "boundary");
        return boundary && !boundary->empty() && addMultipartFields(body, *boundary, form);
    }
    // A body of another type is not an error; it just adds no fields.
    return true;
}

}  // namespace backend
