// Typed arguments of remote procedure calls: which NetValue types an argument of a C++
// type accepts, how it reads and writes, and its name for the error of a wrong call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/math.h"
#include "platform/net/net_value.h"

namespace net {

// Ties each C++ argument type to a checked conversion from and to NetValue, chosen at compile time
// by specialising one template. NetworkView joins the names into a handler's signature and runs
// matches on each argument before get, because get mostly dereferences the stored value without a
// check of its own. The general template has no body, so registering a handler with an unlisted
// type fails to compile. The functions at the end copy vectors and quaternions between engine and
// network types.
template <class T>
struct NetArg;

#define KORVO_NET_ARG(T, NAME, MATCH, GET, PUT)                                   \
    template <>                                                                   \
    struct NetArg<T> {                                                            \
        static constexpr std::string_view name = NAME;                            \
        static bool matches([[maybe_unused]] const NetValue& v) { return MATCH; } \
        static T get(const NetValue& v) { return GET; }                           \
        static NetValue put(const T& x) { return PUT; }                           \
    }

KORVO_NET_ARG(bool, "bool", v.is<bool>(), *v.get<bool>(), NetValue(x));
KORVO_NET_ARG(std::uint8_t, "byte", v.is<std::uint8_t>(), *v.get<std::uint8_t>(), NetValue(x));
KORVO_NET_ARG(int, "int", v.is<std::int32_t>() || v.is<std::uint8_t>(), v.asInt(),
              NetValue(std::int32_t(x)));
// readValue gives a plain wire integer that fits 32 bits the type Int, so a long parameter takes
// both; the widening loses nothing.
KORVO_NET_ARG(std::int64_t, "long", v.is<std::int64_t>() || v.is<std::int32_t>(), v.asLong(),
              NetValue(x));
KORVO_NET_ARG(float, "float", v.is<float>(), *v.get<float>(), NetValue(x));
KORVO_NET_ARG(double, "double", v.is<double>() || v.is<float>(), v.asDouble(), NetValue(x));
KORVO_NET_ARG(std::string, "string", v.is<std::string>(), *v.get<std::string>(), NetValue(x));
// GET stands in parentheses because the preprocessor would otherwise split it at the commas inside
// the braces.
KORVO_NET_ARG(engine::Vector3, "Vector3", v.is<Vec3>(),
              (engine::Vector3{v.get<Vec3>()->x, v.get<Vec3>()->y, v.get<Vec3>()->z}),
              NetValue(Vec3{x.x, x.y, x.z}));
KORVO_NET_ARG(engine::Quaternion, "Quaternion", v.is<Quat>(),
              (engine::Quaternion{v.get<Quat>()->x, v.get<Quat>()->y, v.get<Quat>()->z,
                                  v.get<Quat>()->w}),
              NetValue(Quat{x.x, x.y, x.z, x.w}));
KORVO_NET_ARG(NetTable, "table", v.is<NetTable>(), *v.get<NetTable>(), NetValue(x));
KORVO_NET_ARG(NetArray, "array", v.is<NetArray>(), *v.get<NetArray>(), NetValue(x));
KORVO_NET_ARG(NetValue::Bytes, "bytes", v.is<NetValue::Bytes>(), *v.get<NetValue::Bytes>(),
              NetValue(x));
KORVO_NET_ARG(PlayerRef, "player", v.is<PlayerRef>(), *v.get<PlayerRef>(), NetValue(x));
// Matches even null, so the handler must look at the type itself.
KORVO_NET_ARG(NetValue, "any", true, v, x);

#undef KORVO_NET_ARG

inline Vec3 toNet(engine::Vector3 v) { return {v.x, v.y, v.z}; }
inline Quat toNet(engine::Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline engine::Vector3 toEngine(Vec3 v) { return {v.x, v.y, v.z}; }
inline engine::Quaternion toEngine(Quat q) { return {q.x, q.y, q.z, q.w}; }

}  // namespace net
