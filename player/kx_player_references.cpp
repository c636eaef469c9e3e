// Look-ups of the player hub: the weapon manager behind its interface, every collider.
#include "player/kx_player_references.h"

#include "platform/engine/game_object.h"
#include "player/i_player_gun_manager.h"
#include "player/kx_player_health_manager.h"
#include "player/kx_player_settings.h"

IPlayerGunManager* kx_PlayerReferences::GunManager() {
    if (IPlayerGunManager* known = gunManagerLink_.get()) return known;
    // The weapons join a player while its template is built: once its first frame has
    // begun, a player without one keeps none, and the stream asks every update.
    if (searchedGunManager_ && started()) return nullptr;
    searchedGunManager_ = started();
    IPlayerGunManager* found = gameObject().GetComponentInChildren<IPlayerGunManager>(true);
    gunManagerLink_.reset(found);
    return found;
}

const std::vector<engine::Handle<physics::Collider>>& kx_PlayerReferences::GetAllColliders() {
    if (allColliders.empty())
        for (physics::Collider* c : gameObject().GetComponentsInChildren<physics::Collider>(true))
            allColliders.emplace_back(c);
    return allColliders;
}

engine::Transform* kx_PlayerReferences::AimReference() {
    kx_PlayerSettings* settings = playerSettings.get();
    return settings ? settings->AimPositionReference.get() : nullptr;
}

void kx_PlayerReferences::Suicide(bool increaseWarnings) {
    kx_Korvo::LocalPlayer::Suicide(increaseWarnings);
}
