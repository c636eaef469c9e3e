// The touch HUD's answers from the match, the local player and its weapons.
#include "game/touch_game_link.h"

#include "input/kx_joystick.h"
#include "input/kx_touch_helper.h"
#include "input/kx_touch_pad.h"
#include "match/kx_game_manager.h"
#include "player/kx_player_references.h"
#include "player/kx_player_settings.h"
#include "weapons/i_weapon_owner.h"
#include "weapons/kx_gun_manager.h"

// Stands between the touch HUD and the match: it registers itself as the game link on Awake and
// withdraws on OnDestroy. Questions about the player start from the match's current local player
// and are looked up again on each call, so a change of player needs no update here. Questions
// about the controls read the handles that BuildTouchHud fills. Where a step of the way is
// missing, the answer is a neutral one: null, an empty span, a zero vector or false.
void kx_TouchGameLink::Awake() {
    kx_NexoHelper::Awake();
    input::Links().game.set(this, this);
}

// Withdraws before the base class tears down, the reverse of the order in Awake.
void kx_TouchGameLink::OnDestroy() {
    input::Links().game.clear(this);
    kx_NexoHelper::OnDestroy();
}

engine::GameObject* kx_TouchGameLink::localPlayer() const {
    kx_GameManager* match = kx_GameManager::Instance();
    return match ? match->LocalPlayer.get() : nullptr;
}

engine::Camera* kx_TouchGameLink::PlayerCamera() const {
    engine::GameObject* player = localPlayer();
    kx_PlayerSettings* settings = player ? player->GetComponent<kx_PlayerSettings>() : nullptr;
    return settings ? settings->PlayerCamera.get() : nullptr;
}

// The span is only a view of the owner's list, so use it at once and do not store it.
std::span<physics::Collider* const> kx_TouchGameLink::OwnColliders() const {
    engine::GameObject* player = localPlayer();
    const IWeaponOwner* owner = player ? player->GetComponent<IWeaponOwner>() : nullptr;
    if (!owner) return {};
    return owner->OwnColliders();
}

ITouchGunManager* kx_TouchGameLink::GunManager() const {
    engine::GameObject* player = localPlayer();
    kx_PlayerReferences* refs = player ? player->GetComponent<kx_PlayerReferences>() : nullptr;
    return refs ? refs->gunManager.get() : nullptr;
}

bool kx_TouchGameLink::IsOneTeamMode() const { return isOneTeamModeUpdate(); }

// LocalPlayer() with a capital L is not this class's localPlayer(), which returns the player's
// GameObject.
Team kx_TouchGameLink::LocalTeam() const { return GetTeamEnum(LocalPlayer()); }

// Expects the root object of a body, not one of its parts. Player settings on it decide first;
// only without them is the match's list of other actors searched.
std::optional<Team> kx_TouchGameLink::TeamOf(const engine::GameObject& root) const {
    if (const auto* settings = root.GetComponent<kx_PlayerSettings>()) return settings->PlayerTeam;
    // Bots carry no player settings: their team is on their actor record.
    if (kx_GameManager* match = kx_GameManager::Instance())
        for (const KorvoPlayer& actor : match->OthersActorsInScene)
            if (engine::Transform* body = actor.Actor.get();
                body && &body->root().gameObject() == &root)
                return actor.Team;
    // Neither a player nor a listed actor: no team, which callers must tell apart from a real one.
    return std::nullopt;
}

// Without a stick the answer is zero, the same as a stick at rest.
engine::Vector2 kx_TouchGameLink::Joystick() const {
    const kx_Joystick* stick = joystick.get();
    return stick ? engine::Vector2{stick->Horizontal(), stick->Vertical()} : engine::Vector2{};
}

engine::Vector2 kx_TouchGameLink::LookPad(float sensitivity) const {
    const kx_TouchPad* look = pad.get();
    return look ? look->GetInput(sensitivity) : engine::Vector2{};
}

bool kx_TouchGameLink::FireHeld() const {
    const kx_TouchHelper* h = helper.get();
    return h && h->FireDown;
}

// Reports the aim state and not whether the button is down; TouchHands reads the same flag to
// decide if a tap on "Aim" is needed.
bool kx_TouchGameLink::Aiming() const {
    const kx_TouchHelper* h = helper.get();
    return h && h->isAim;
}
