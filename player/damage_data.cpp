// The damage record's keyed form, written and read back.
#include "player/damage_data.h"

#include "platform/engine/log.h"
#include "platform/net/views/rpc_args.h"
#include "player/match_link.h"

namespace {

// Converts a damage record to a keyed net table and back. Reading starts from the member defaults
// and overwrites only what arrives with a usable type. The attacker lookup comes last because it
// needs the view id just read. isCause admits 0, 1 and 3 to 8, so a received 2 or 9 is logged and
// Cause stays as it was.
bool isCause(int v) { return v == 0 || v == 1 || (v >= 3 && v <= 8); }

// Reads an int entry; a present entry of another type is reported and skipped.
void readInt(const net::NetTable& t, std::string_view key, int& out) {
    const net::NetValue* v = net::find(t, key);
    if (!v) return;
    if (v->is<std::int32_t>() || v->is<std::uint8_t>() || v->is<std::int64_t>()) {
        out = v->asInt();
        return;
    }
    engine::Log::Warning("Damage record: \"" + std::string(key) + "\" is not a number, ignored");
}

}  // namespace

DamageData::DamageData(const net::NetTable& t) {
    readInt(t, "d", Damage);
    readInt(t, "gi", GunID);
    readInt(t, "vi", ActorViewID);
    // Seeded with the current Cause, so an absent or mistyped "c" changes nothing. The cast to the
    // enum happens only after isCause accepts the number.
    int cause = static_cast<int>(Cause);
    readInt(t, "c", cause);
    if (isCause(cause))
        Cause = static_cast<DamageCause>(cause);
    else
        engine::Log::Warning("Damage record: cause " + std::to_string(cause) + " is unknown");
    if (const net::NetValue* f = net::find(t, "f")) {
        if (const std::string* s = f->get<std::string>())
            From = *s;
        else
            engine::Log::Warning("Damage record: \"f\" is not a text, ignored");
    }
    if (const net::NetValue* dr = net::find(t, "dr")) {
        if (const net::Vec3* v = dr->get<net::Vec3>())
            Direction = net::toEngine(*v);
        else
            engine::Log::Warning("Damage record: \"dr\" is not a vector, ignored");
    }
    // Must follow the read of "vi"; without that key the lookup runs with id 0.
    KorvoActor = match_link::FindKorvoActor(ActorViewID);
}

net::NetTable DamageData::GetAsHashtable() const {
    net::NetTable t{{"d", std::int32_t(Damage)},
                    {"gi", std::int32_t(GunID)},
                    {"vi", std::int32_t(ActorViewID)},
                    {"c", std::int32_t(static_cast<int>(Cause))},
                    {"f", From}};
    // A reader that finds no "dr" keeps its zero default, so leaving it out loses nothing.
    if (!(Direction == engine::Vector3::zero()))
        t.emplace("dr", net::NetValue(net::toNet(Direction)));
    return t;
}
