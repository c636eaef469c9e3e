// Reads authored records out of a JSON asset field by field: a missing field keeps the
// record's default, a field of the wrong kind stops the load with the file and the path
// of the field ("assets/GameData.json: /AllWeapons/3/Damage: expected an integer").
#pragma once

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/enums.h"
#include "platform/engine/math.h"
#include "platform/engine/resources.h"

class AssetReader {
  public:
    AssetReader(const nlohmann::json& node, std::string file, std::string path = {})
        : node_(node), file_(std::move(file)), path_(std::move(path)) {
        if (!node_.is_object()) fail("expected an object");
    }

    const nlohmann::json& node() const { return node_; }
    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }
    bool has(std::string_view key) const { return node_.contains(key); }
    // Marks a field as read by hand (through node()), so it is not reported as unknown.
    void markRead(std::string_view key) const { read_.emplace_back(key); }
    // Warns about fields no one read: a misspelt field would otherwise be dropped silently
    // and its default used.
    void warnUnread() const;

    // Reads the field into out when present; absent or null keeps out as it is.
    template <class T>
    void field(std::string_view key, T& out) const {
        markRead(key);
        auto it = node_.find(key);
        if (it == node_.end() || it->is_null()) return;
        read(*it, path_ + "/" + std::string(key), out);
    }

    [[noreturn]] void fail(const std::string& what) const { fail(path_, what); }
    [[noreturn]] void fail(const std::string& path, const std::string& what) const {
        throw engine::AssetError(
            file_ + ": " + (path.empty() ? std::string("/") : path) + ": " + what, file_);
    }

    // [SECTION] value kinds
    void read(const nlohmann::json& j, const std::string& path, bool& out) const {
        if (!j.is_boolean()) fail(path, "expected true or false, found " + describe(j));
        out = j.get<bool>();
    }
    void read(const nlohmann::json& j, const std::string& path, int& out) const {
        if (j.is_number_integer() ||
            (j.is_number_float() && std::trunc(j.get<double>()) == j.get<double>())) {
            const double v = j.get<double>();
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
                fail(path, "integer out of range");
            out = static_cast<int>(v);
            return;
        }
        fail(path, "expected an integer, found " + describe(j));
    }
    void read(const nlohmann::json& j, const std::string& path, float& out) const {
        if (!j.is_number()) fail(path, "expected a number, found " + describe(j));
        out = j.get<float>();
    }
    void read(const nlohmann::json& j, const std::string& path, std::string& out) const {
        if (!j.is_string()) fail(path, "expected a text, found " + describe(j));
        out = j.get<std::string>();
    }
    // Colours: "#RRGGBB", "#RRGGBBAA" or [r, g, b(, a)] with components 0..1.
    void read(const nlohmann::json& j, const std::string& path, engine::Color& out) const;
    // Points and sizes: [x, y], both finite numbers.
    void read(const nlohmann::json& j, const std::string& path, engine::Vector2& out) const;
    // Enumerations by name ("TDM") or by number; anything else is an error.
    template <class E>
    requires std::is_enum_v<E>
    void read(const nlohmann::json& j, const std::string& path, E& out) const {
        if (j.is_string()) {
            if (auto v = parseEnum<E>(j.get<std::string>())) {
                out = *v;
                return;
            }
            fail(path, "unknown value \"" + j.get<std::string>() + "\"");
        }
        if (j.is_number_integer()) {
            const E v = static_cast<E>(j.get<int>());
            if (!enumName(v).empty()) {
                out = v;
                return;
            }
            fail(path, "no value numbered " + std::to_string(j.get<int>()));
        }
        fail(path, "expected a name, found " + describe(j));
    }
    template <class T>
    void read(const nlohmann::json& j, const std::string& path, std::vector<T>& out) const {
        if (!j.is_array()) fail(path, "expected a list, found " + describe(j));
        std::vector<T> items;
        items.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            T item{};
            read(j[i], path + "/" + std::to_string(i), item);
            items.push_back(std::move(item));
        }
        out = std::move(items);
    }
    template <class T>
    void read(const nlohmann::json& j, const std::string& path, std::optional<T>& out) const {
        T value{};
        read(j, path, value);
        out = std::move(value);
    }
    // Records: anything with a readFrom(const AssetReader&) member.
    template <class T>
    requires requires(T& t, const AssetReader& r) { t.readFrom(r); }
    void read(const nlohmann::json& j, const std::string& path, T& out) const {
        const AssetReader record(j, file_, path);
        out.readFrom(record);
        record.warnUnread();
    }

    static std::string describe(const nlohmann::json& j);

  private:
    const nlohmann::json& node_;
    std::string file_;
    std::string path_;
    mutable std::vector<std::string> read_;
};
