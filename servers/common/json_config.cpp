// Strict reading of JSON config files.
#include "servers/common/json_config.h"

#include <fstream>
#include <sstream>

namespace daemonkit {

namespace {

// The 1-based line and column of the byte nlohmann stopped at.
std::pair<std::size_t, std::size_t> lineAndColumn(const std::string& text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// nlohmann's message without its "[json.exception...] parse error at line L, column C:"
// head, which we say ourselves.
std::string reasonOf(const std::string& what) {
    const auto colon = what.find(": ");
    // Cuts at the first ": " only, so later ones inside the reason survive.
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

std::string kindOf(const nlohmann::json& v) {
    if (v.is_boolean()) return "true or false";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a text";
    if (v.is_array()) return "a list";
    if (v.is_object()) return "an object";
    return "null";
}

}  // namespace

bool JsonConfig::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "config " + path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file arrives here as an empty text, which parse() refuses as broken JSON.
    return parse(path, text.str(), error);
}

bool JsonConfig::parse(const std::string& path, const std::string& text, std::string& error) {
    // Stored first, because fail() and finish() put it into their messages.
    path_ = path;
    try {
        // When parse() throws, the assignment does not happen and document_ keeps its former
        // value. Of a key written twice, nlohmann keeps the last value.
        document_ = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        const auto [line, column] = lineAndColumn(text, e.byte);
        error = "config " + path + ": line " + std::to_string(line) + ", column " +
                std::to_string(column) + ": " + reasonOf(e.what());
        return false;
    }
    // On this failure document_ already holds the list, number or other value, so a caller must
    // stop at false and not go on reading keys.
    if (!document_.is_object()) {
        error = "config " + path + ": wants a JSON object ({\"key\": value, ...}), not " +
                kindOf(document_);
        return false;
    }
    return true;
}

const nlohmann::json* JsonConfig::find(std::string_view key) {
    const auto it = document_.find(std::string(key));
    if (it == document_.end()) return nullptr;
    // Marked as read before the caller checks the type, so a known key with a bad value gives one
    // error and is not also called unknown by finish(). The pointer returned leads into document_
    // and lasts until the next parse().
    read_.insert(std::string(key));
    return &*it;
}

const nlohmann::json* JsonConfig::value(std::string_view key) { return find(key); }

void JsonConfig::fail(std::string_view key, const std::string& message) {
    errors_.push_back("config " + path_ + ": \"" + std::string(key) + "\": " + message);
}

void JsonConfig::take(std::string_view key, std::string& out) {
    const nlohmann::json* v = find(key);
    if (!v) return;
    if (!v->is_string()) return fail(key, "wants a text, not " + kindOf(*v));
    out = v->get<std::string>();
}

void JsonConfig::take(std::string_view key, bool& out) {
    const nlohmann::json* v = find(key);
    if (!v) return;
    if (!v->is_boolean()) return fail(key, "wants true or false, not " + kindOf(*v));
    out = v->get<bool>();
}

void JsonConfig::take(std::string_view key, std::vector<std::string>& out) {
    const nlohmann::json* v = find(key);
    if (!v) return;
    if (!v->is_array()) return fail(key, "wants a list of texts, not " + kindOf(*v));
    // Collected aside so that a bad item halfway leaves `out` untouched. On success the list
    // replaces `out` rather than adding to it, so an empty list clears a default.
    std::vector<std::string> items;
    for (const auto& item : *v) {
        if (!item.is_string()) return fail(key, "wants a list of texts, one is " + kindOf(item));
        items.push_back(item.get<std::string>());
    }
    out = std::move(items);
}

void JsonConfig::take(std::string_view key, std::map<std::string, std::string>& out) {
    const nlohmann::json* v = find(key);
    if (!v) return;
    if (!v->is_object())
        return fail(key, "wants an object of texts ({\"name\": \"text\"}), not " + kindOf(*v));
    // Built aside for the same reason as the list above: one bad value must not leave `out` half
    // filled.
    std::map<std::string, std::string> items;
    for (const auto& [name, item] : v->items()) {
        if (!item.is_string())
            return fail(key, "wants texts as values, \"" + name + "\" is " + kindOf(item));
        items[name] = item.get<std::string>();
    }
    out = std::move(items);
}

bool JsonConfig::takeInteger(std::string_view key, std::int64_t& out, std::int64_t least,
                             std::int64_t most) {
    const nlohmann::json* v = find(key);
    // Absent and refused both return false, and the template take() then leaves its target alone;
    // only the refused case records an error.
    if (!v) return false;
    const std::string range = "from " + std::to_string(least) + " to " + std::to_string(most);
    // nlohmann stores 5.0 and 1e3 as floating point, so they are refused as fractions although
    // their values are whole.
    if (!v->is_number_integer()) {
        fail(key, "wants a whole number " + range + ", not " +
                      (v->is_number() ? "the fraction " + v->dump() : kindOf(*v)));
        return false;
    }
    // An unsigned value past int64 is out of every range we use.
    if (v->is_number_unsigned() &&
        v->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        fail(key, v->dump() + " is out of range (" + range + ")");
        return false;
    }
    // Cannot wrap: nlohmann keeps non-negative literals as unsigned, and those above
    // 9223372036854775807 were refused just before. Without that check 9223372036854775808 would
    // turn negative here.
    const std::int64_t value = v->get<std::int64_t>();
    if (value < least || value > most) {
        fail(key, std::to_string(value) + " is out of range (" + range + ")");
        return false;
    }
    out = value;
    return true;
}

// Does not mark the keys as read, so applyJsonConfig() can skip a key it has no flag for and leave
// finish() to report it.
std::vector<std::string> JsonConfig::keys() const {
    std::vector<std::string> out;
    for (const auto& [key, value] : document_.items()) out.push_back(key);
    return out;
}

std::vector<std::string> JsonConfig::finish() {
    // Works on a copy, so a second call does not repeat the unknown keys. Call it after the last
    // take() or value(), since each key not read by then counts as unknown.
    std::vector<std::string> errors = errors_;
    for (const auto& [key, value] : document_.items())
        if (!read_.count(key))
            errors.push_back("config " + path_ + ": unknown key \"" + key + "\"");
    return errors;
}

std::string joinErrors(const std::vector<std::string>& errors) {
    std::string out;
    for (const auto& e : errors) out += (out.empty() ? "" : "\n") + e;
    return out;
}

}  // namespace daemonkit
