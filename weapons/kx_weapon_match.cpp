// The per-world link to the match facts, with the solo default.
#include "weapons/kx_weapon_match.h"

#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/world_local.h"

namespace {

class SoloMatch final : public IWeaponMatch {
  public:
    int LocalViewID() const override { return 0; }
    const KorvoPlayer* LocalActor() const override { return nullptr; }
    const KorvoPlayer* FindKorvoActor(int) const override { return nullptr; }
    MatchState State() const override { return MatchState::Playing; }
    bool FirstSpawnDone() const override { return true; }
    bool MatchStarted() const override { return true; }
};

const SoloMatch kSolo;
engine::WorldLocal<IWeaponMatch*> g_match;

}  // namespace

void kx_WeaponMatch::Set(IWeaponMatch* match) { *g_match = match; }

const IWeaponMatch& kx_WeaponMatch::Get() {
    IWeaponMatch* m = *g_match;
    return m ? *m : static_cast<const IWeaponMatch&>(kSolo);
}

std::string kx_WeaponMatch::LocalNickName() {
    const net::Player* local = kx_NexoNetwork::LocalPlayer();
    return local ? local->nickName : std::string("None");
}

Team kx_WeaponMatch::TeamOf(const net::Player& player) {
    const net::NetValue* v = net::find(player.customProperties, PropertiesKeys::TeamKey);
    return v ? teamFromValue(*v) : Team::None;
}

Team kx_WeaponMatch::LocalTeam() {
    const net::Player* local = kx_NexoNetwork::LocalPlayer();
    return local ? TeamOf(*local) : Team::None;
}

bool kx_WeaponMatch::IsTeamMode() {
    net::Client* client = kx_NexoNetwork::NexoClient();
    const net::Room* room = client ? client->room() : nullptr;
    if (!room) return false;
    const net::NetValue* v = net::find(room->customProperties, PropertiesKeys::GameModeKey);
    if (!v || !v->is<std::string>()) return true;
    const GameMode mode = parseEnum<GameMode>(*v->get<std::string>()).value_or(GameMode::TDM);
    return mode != GameMode::FFA && mode != GameMode::GR;
}
