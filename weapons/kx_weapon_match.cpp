// The per-world link to the match facts, with the solo default.
#include "weapons/kx_weapon_match.h"

#include <algorithm>

#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_game_manager.h"
#include "match/kx_match_time_manager.h"
#include "platform/engine/world_local.h"

namespace {

// The map scene's match manager and clock when there are any; a solo game otherwise.
class SceneMatch final : public IWeaponMatch {
  public:
    int LocalViewID() const override {
        return kx_GameManager::Instance() ? std::max(0, kx_GameManager::LocalPlayerViewID()) : 0;
    }
    const KorvoPlayer* LocalActor() const override {
        kx_GameManager* gm = kx_GameManager::Instance();
        return gm && gm->LocalActor.ActorView ? &gm->LocalActor : nullptr;
    }
    const KorvoPlayer* FindKorvoActor(int viewID) const override {
        kx_GameManager* gm = kx_GameManager::Instance();
        return gm ? gm->FindKorvoActor(viewID) : nullptr;
    }
    MatchState State() const override {
        kx_GameManager* gm = kx_GameManager::Instance();
        return gm ? gm->GameMatchState : MatchState::Playing;
    }
    bool FirstSpawnDone() const override {
        kx_GameManager* gm = kx_GameManager::Instance();
        return !gm || gm->FirstSpawnDone();
    }
    bool MatchStarted() const override {
        kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
        return !clock || clock->m_timeState == RoomTimeState::Started ||
               clock->m_timeState == RoomTimeState::StartedAfterCountdown;
    }
};

const SceneMatch kScene;
engine::WorldLocal<IWeaponMatch*> g_match;

}  // namespace

void kx_WeaponMatch::Set(IWeaponMatch* match) { *g_match = match; }

const IWeaponMatch& kx_WeaponMatch::Get() {
    IWeaponMatch* m = *g_match;
    return m ? *m : static_cast<const IWeaponMatch&>(kScene);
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
