// NetValue: the typed values the room service carries (event payloads, properties, call
// arguments, instantiation data), and NetTable, the string-keyed table of them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/net/net_types.h"

namespace net {

class NetValue {
  public:
    enum class Type : std::uint8_t {
        Null,
        Bool,
        Byte,
        Int,
        Long,
        Float,
        Double,
        String,
        Vector3,
        Quaternion,
        Array,
        Bytes,
        Player,
        Table
    };
    using Array = std::vector<NetValue>;
    using Bytes = std::vector<std::uint8_t>;
    using Table = std::map<std::string, NetValue, std::less<>>;

    NetValue() = default;
    NetValue(bool v) : v_(v) {}
    NetValue(std::uint8_t v) : v_(v) {}
    NetValue(std::int32_t v) : v_(v) {}
    NetValue(std::int64_t v) : v_(v) {}
    NetValue(float v) : v_(v) {}
    NetValue(double v) : v_(v) {}
    NetValue(const char* v) : v_(std::string(v)) {}
    NetValue(std::string v) : v_(std::move(v)) {}
    NetValue(std::string_view v) : v_(std::string(v)) {}
    NetValue(Vec3 v) : v_(v) {}
    NetValue(Quat v) : v_(v) {}
    NetValue(Array v) : v_(std::move(v)) {}
    NetValue(Bytes v) : v_(std::move(v)) {}
    NetValue(PlayerRef v) : v_(v) {}
    NetValue(Table v) : v_(std::move(v)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(v_);
    }
    // The value when it has exactly type T, else nullptr.
    template <class T>
    const T* get() const {
        return std::get_if<T>(&v_);
    }
    template <class T>
    T* get() {
        return std::get_if<T>(&v_);
    }
    // The value as a T to write into: kept as it is when it holds a T already (a string or
    // table keeps its storage, which is what decoding into a reused value relies on),
    // else replaced by a default T.
    template <class T>
    T& ensure() {
        if (auto* v = std::get_if<T>(&v_)) return *v;
        return v_.template emplace<T>();
    }

    // Lenient readers for game code: any integer type reads as a number, `fallback`
    // when the value is of another type.
    std::int64_t asLong(std::int64_t fallback = 0) const;
    int asInt(int fallback = 0) const { return static_cast<int>(asLong(fallback)); }
    double asDouble(double fallback = 0) const;
    float asFloat(float fallback = 0) const { return static_cast<float>(asDouble(fallback)); }
    bool asBool(bool fallback = false) const;
    std::string asString(std::string fallback = {}) const;

    // A short readable form for logs and korvo-sim ("{a=1, b="x"}").
    std::string toString() const;

    friend bool operator==(const NetValue& a, const NetValue& b) { return a.v_ == b.v_; }

  private:
    std::variant<std::monostate, bool, std::uint8_t, std::int32_t, std::int64_t, float, double,
                 std::string, Vec3, Quat, Array, Bytes, PlayerRef, Table>
        v_;
};

using NetTable = NetValue::Table;
using NetArray = NetValue::Array;

std::string_view typeName(NetValue::Type type);

// The value under `key`, or nullptr.
const NetValue* find(const NetTable& table, std::string_view key);

}  // namespace net
