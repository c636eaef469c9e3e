// Typed reads of room properties with a warning for the wrong type.
#include "match/room_props.h"

#include <string>

#include "core/kx_nexo_network.h"
#include "platform/engine/log.h"

namespace match {

namespace {
// Reads numbers from the room's custom properties and turns whatever cannot be used into an empty
// optional, so callers pick their own default. The Room functions fetch the current room's table
// and hand it to the Table functions, which do the type checks and also work on any other table.
// Being without a client or a room gives the same empty result as a missing key.
const net::NetTable* roomTable() {
    net::Client* c = kx_NexoNetwork::NexoClient();
    const net::Room* r = c ? c->room() : nullptr;
    return r ? &r->customProperties : nullptr;
}
void wrongType(std::string_view key, const net::NetValue& v, const char* expected) {
    engine::Log::Warning("Room property \"" + std::string(key) + "\" is a " +
                         std::string(net::typeName(v.type())) + ", not " + expected +
                         "; its default is used");
}
}  // namespace

std::optional<int> TableInt(const net::NetTable& table, std::string_view key) {
    const net::NetValue* v = net::find(table, key);
    // A missing or null property is an ordinary case and gives no warning; only a value of the
    // wrong type is logged.
    if (!v || v->isNull()) return std::nullopt;
    // Floating-point values are refused even when whole, so a float 3.0 ends in the warning below.
    if (v->is<std::int32_t>() || v->is<std::uint8_t>() || v->is<std::int64_t>())
        return static_cast<int>(v->asLong());
    wrongType(key, *v, "an integer");
    return std::nullopt;
}

std::optional<double> TableNumber(const net::NetTable& table, std::string_view key) {
    const net::NetValue* v = net::find(table, key);
    if (!v || v->isNull()) return std::nullopt;
    // Integers are accepted here as well, so a stored 5 reads as 5.0.
    if (v->is<float>() || v->is<double>() || v->is<std::int32_t>() || v->is<std::int64_t>() ||
        v->is<std::uint8_t>())
        return v->asDouble();
    wrongType(key, *v, "a number");
    return std::nullopt;
}

std::optional<int> RoomInt(std::string_view key) {
    const net::NetTable* t = roomTable();
    return t ? TableInt(*t, key) : std::nullopt;
}

std::optional<double> RoomNumber(std::string_view key) {
    const net::NetTable* t = roomTable();
    return t ? TableNumber(*t, key) : std::nullopt;
}

}  // namespace match
