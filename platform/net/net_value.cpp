// Lenient readers and the readable form of NetValue.
#include "platform/net/net_value.h"

#include <cstdio>

namespace net {

// Reads a NetValue leniently, looks up table entries and renders values as text. The readers test
// the held alternative and otherwise hand back the caller's fallback. The switches depend on
// type(), which casts the variant's index, so the order of Type must match the order of the
// variant's alternatives.
std::int64_t NetValue::asLong(std::int64_t fallback) const {
    if (auto* v = get<std::int32_t>()) return *v;
    if (auto* v = get<std::int64_t>()) return *v;
    if (auto* v = get<std::uint8_t>()) return *v;
    return fallback;
}

double NetValue::asDouble(double fallback) const {
    if (auto* v = get<float>()) return *v;
    if (auto* v = get<double>()) return *v;
    // The type is tested first, so asLong always finds an integer here and its own default of 0
    // cannot replace this fallback. A Long beyond 2^53 may be rounded.
    if (type() == Type::Int || type() == Type::Long || type() == Type::Byte)
        return static_cast<double>(asLong());
    return fallback;
}

bool NetValue::asBool(bool fallback) const {
    // Numbers are not taken as truth values: an Int 1 yields the fallback.
    if (auto* v = get<bool>()) return *v;
    return fallback;
}

std::string NetValue::asString(std::string fallback) const {
    if (auto* v = get<std::string>()) return *v;
    return fallback;
}

std::string_view typeName(NetValue::Type type) {
    switch (type) {
        case NetValue::Type::Null:
            return "null";
        case NetValue::Type::Bool:
            return "bool";
        case NetValue::Type::Byte:
            return "byte";
        case NetValue::Type::Int:
            return "int";
        case NetValue::Type::Long:
            return "long";
        case NetValue::Type::Float:
            return "float";
        case NetValue::Type::Double:
            return "double";
        case NetValue::Type::String:
            return "string";
        case NetValue::Type::Vector3:
            return "Vector3";
        case NetValue::Type::Quaternion:
            return "Quaternion";
        case NetValue::Type::Array:
            return "array";
        case NetValue::Type::Bytes:
            return "bytes";
        case NetValue::Type::Player:
            return "player";
        case NetValue::Type::Table:
            return "table";
    }
    return "?";
}

// The pointer refers into the table and lasts until that entry is erased. A key stored with a null
// value still gives a non-null pointer.
const NetValue* find(const NetTable& table, std::string_view key) {
    auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

namespace {
std::string number(double d) {
    char buf[32];
    // %g keeps six significant digits, so 1234567 prints as 1.23457e+06.
    std::snprintf(buf, sizeof buf, "%g", d);
    return buf;
}
}  // namespace

std::string NetValue::toString() const {
    switch (type()) {
        case Type::Null:
            return "null";
        case Type::Bool:
            return *get<bool>() ? "true" : "false";
        case Type::Byte:
        case Type::Int:
        case Type::Long:
            return std::to_string(asLong());
        case Type::Float:
        case Type::Double:
            return number(asDouble());
        case Type::String:
            return "\"" + *get<std::string>() + "\"";
        case Type::Vector3: {
            auto v = *get<Vec3>();
            return "(" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + ")";
        }
        case Type::Quaternion: {
            auto q = *get<Quat>();
            return "(" + number(q.x) + ", " + number(q.y) + ", " + number(q.z) + ", " +
                   number(q.w) + ")";
        }
        case Type::Array: {
            std::string s = "[";
            // The opening bracket makes the size 1, so only later elements get a separator: 1 and
            // 2 become [1, 2].
            for (const auto& e : *get<Array>()) s += (s.size() > 1 ? ", " : "") + e.toString();
            return s + "]";
        }
        case Type::Bytes:
            return "<" + std::to_string(get<Bytes>()->size()) + " bytes>";
        case Type::Player:
            return "#" + std::to_string(get<PlayerRef>()->actor);
        case Type::Table: {
            std::string s = "{";
            // The map iterates in key order, so equal tables print alike whatever their insertion
            // order.
            for (const auto& [k, v] : *get<Table>())
                s += (s.size() > 1 ? ", " : "") + k + "=" + v.toString();
            return s + "}";
        }
    }
    // A variant left valueless by an exception has an index matching no Type and ends here.
    return "?";
}

}  // namespace net
