// Colour and point fields and the descriptions used in asset errors.
#include "core/asset_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/engine/log.h"

// Turns JSON colours and points into engine values and words the "found ..." half of asset errors.
// Both read overloads check the value's kind, collect the components in a local array and assign
// out last; since fail throws, a rejected field leaves out as it was. warnUnread works from the
// keys that field and markRead recorded, so it has to run after the record's readFrom, as the
// record overload in the header does.
std::string AssetReader::describe(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null:
            return "nothing";
        case nlohmann::json::value_t::boolean:
            return j.get<bool>() ? "true" : "false";
        case nlohmann::json::value_t::string:
            return "the text \"" + j.get<std::string>() + "\"";
        case nlohmann::json::value_t::array:
            return "a list";
        case nlohmann::json::value_t::object:
            return "an object";
        default:
            return "the number " + j.dump();
    }
}

void AssetReader::read(const nlohmann::json& j, const std::string& path,
                       engine::Vector2& out) const {
    if (!j.is_array() || j.size() != 2)
        fail(path, "expected a list of 2 numbers, found " + describe(j));
    float parts[2] = {0, 0};
    for (std::size_t i = 0; i < 2; ++i) {
        // The kind test must come first, because get<double> throws the JSON library's own error
        // on a text, without the file and field path that fail adds.
        if (!j[i].is_number() || !std::isfinite(j[i].get<double>()))
            fail(path + "/" + std::to_string(i), "expected a number, found " + describe(j[i]));
        parts[i] = j[i].get<float>();
    }
    out = {parts[0], parts[1]};
}

void AssetReader::read(const nlohmann::json& j, const std::string& path, engine::Color& out) const {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float parts[4] = {0, 0, 0, 1};
            bool ok = true;
            // "#RRGGBB" gives (7 - 1) / 2 = 3 passes and leaves alpha at 1; "#RRGGBBAA" gives 4.
            for (std::size_t i = 0; i < (s.size() - 1) / 2 && ok; ++i) {
                unsigned v = 0;
                const char* from = s.data() + 1 + i * 2;
                auto r = std::from_chars(from, from + 2, v, 16);
                // from_chars stops at the first character that is not a hex digit and still
                // reports success, so "1G" is caught only by the end pointer.
                ok = r.ec == std::errc() && r.ptr == from + 2;
                parts[i] = static_cast<float>(v) / 255.0f;
            }
            if (ok) {
                out = {parts[0], parts[1], parts[2], parts[3]};
                return;
            }
        }
        fail(path, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found " + describe(j));
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        float parts[4] = {0, 0, 0, 1};
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number())
                fail(path + "/" + std::to_string(i), "expected a number, found " + describe(j[i]));
            parts[i] = j[i].get<float>();
        }
        out = {parts[0], parts[1], parts[2], parts[3]};
        return;
    }
    fail(path, "expected a colour, found " + describe(j));
}

void AssetReader::warnUnread() const {
    for (auto it = node_.begin(); it != node_.end(); ++it) {
        if (std::find(read_.begin(), read_.end(), it.key()) != read_.end()) continue;
        engine::Log::Warning(file_ + ": " + path_ + "/" + it.key() + ": unknown field, ignored");
    }
}
