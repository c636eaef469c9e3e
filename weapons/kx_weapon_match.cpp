// The per-world link to the match facts, with the solo default.
#include "weapons/kx_weapon_match.h"

#include <algorithm>
#include <cstdint>

#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_game_manager.h"
#include "match/kx_match_time_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"
#include "platform/net/views/network_view.h"

namespace {

// A scene singleton looked up at most once per frame while the scene has none: a scene
// without a match must not scan every object on every shot.
template <class T>
class Found {
  public:
    // A cached object that is being destroyed counts as gone, so the lookup runs again and can
    // pick up its replacement.
    T* get() const {
        if (T* t = cached_.get(); t && !t->isDestroying()) return t;
        engine::World* w = engine::World::current();
        const std::int64_t frame = w ? w->time().frameCount : -1;
        // After a miss in frame 120, further calls in frame 120 return null without a lookup;
        // frame 121 tries again.
        if (frame == missedFrame_) return nullptr;
        T* found = T::Instance();
        cached_ = found;
        if (!found) missedFrame_ = frame;
        return found;
    }

  private:
    mutable engine::Handle<T> cached_;
    // Starts at -2 because -1 already stands for "no world", so the first call can't be mistaken
    // for a repeated miss.
    mutable std::int64_t missedFrame_ = -2;
};

struct SceneParts {
    Found<kx_GameManager> manager;
    Found<kx_MatchTimeManager> clock;
};
engine::WorldLocal<SceneParts> g_scene;

// The map scene's match manager and clock when there are any; a solo game otherwise.
class SceneMatch final : public IWeaponMatch {
  public:
    int LocalViewID() const override {
        // Negative ids are raised to 0, the same answer a solo game gives.
        return g_scene->manager.get() ? std::max(0, kx_GameManager::LocalPlayerViewID()) : 0;
    }
    const KorvoPlayer* LocalActor() const override {
        kx_GameManager* gm = g_scene->manager.get();
        // The actor counts only once it has a view. The pointer leads into the manager, so it must
        // not outlive it.
        return gm && gm->LocalActor.ActorView ? &gm->LocalActor : nullptr;
    }
    const KorvoPlayer* FindKorvoActor(int viewID) const override {
        kx_GameManager* gm = g_scene->manager.get();
        return gm ? gm->FindKorvoActor(viewID) : nullptr;
    }
    MatchState State() const override {
        kx_GameManager* gm = g_scene->manager.get();
        return gm ? gm->GameMatchState : MatchState::Playing;
    }
    bool FirstSpawnDone() const override {
        kx_GameManager* gm = g_scene->manager.get();
        // With no manager there is no spawn to wait for, so weapons aren't held back.
        return !gm || gm->FirstSpawnDone();
    }
    bool MatchStarted() const override {
        // The clock is looked up apart from the manager, so a scene with just one of them still
        // answers.
        kx_MatchTimeManager* clock = g_scene->clock.get();
        return !clock || clock->m_timeState == RoomTimeState::Started ||
               clock->m_timeState == RoomTimeState::StartedAfterCountdown;
    }
};

// One instance serves every world because it holds no state; the cached lookups live in g_scene,
// per world.
const SceneMatch kScene;
engine::WorldLocal<IWeaponMatch*> g_match;

}  // namespace

void kx_WeaponMatch::Set(IWeaponMatch* match) { *g_match = match; }

const IWeaponMatch& kx_WeaponMatch::Get() {
    // Null means nothing was set for this world, so Set(nullptr) brings the scene's answers back.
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
    // Inside a room, a missing or non-text mode counts as a team mode, and an unknown name falls
    // back to TDM with the same result. Only being outside a room, FFA or GR gives false.
    if (!v || !v->is<std::string>()) return true;
    const GameMode mode = parseEnum<GameMode>(*v->get<std::string>()).value_or(GameMode::TDM);
    return mode != GameMode::FFA && mode != GameMode::GR;
}

bool kx_WeaponMatch::OwnedHere(const engine::Component& component) {
    const net::NetworkView* view = component.GetComponentInParent<net::NetworkView>();
    return !view || view->isMine();
}
