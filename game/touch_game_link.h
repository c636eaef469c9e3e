// kx_TouchGameLink: what the touch HUD and the player's parts ask of each other, answered in
// one place that sees every folder. The touch controls learn the match's and the local
// player's side (camera, own colliders, gun manager, teams of players and bots); the
// controller reads the joystick and look pad, the gun the fire and aim buttons. One on
// every touch HUD.
#pragma once

#include "core/kx_nexo_helper.h"
#include "input/touch_links.h"
#include "platform/engine/handle.h"
#include "player/i_player_touch_input.h"
#include "weapons/i_weapon_touch_input.h"

class kx_Joystick;
class kx_TouchHelper;
class kx_TouchPad;

class kx_TouchGameLink : public kx_NexoHelper,
                         public ITouchGame,
                         public IPlayerTouchInput,
                         public IWeaponTouchInput {
  public:
    engine::Handle<kx_Joystick> joystick;
    engine::Handle<kx_TouchPad> pad;
    engine::Handle<kx_TouchHelper> helper;

    // [SECTION] ITouchGame
    engine::Camera* PlayerCamera() const override;
    std::span<physics::Collider* const> OwnColliders() const override;
    ITouchGunManager* GunManager() const override;
    bool IsOneTeamMode() const override;
    Team LocalTeam() const override;
    std::optional<Team> TeamOf(const engine::GameObject& root) const override;

    // [SECTION] IPlayerTouchInput
    engine::Vector2 Joystick() const override;
    engine::Vector2 LookPad(float sensitivity) const override;

    // [SECTION] IWeaponTouchInput
    bool FireHeld() const override;
    bool Aiming() const override;

    void Awake() override;
    void OnDestroy() override;

  private:
    engine::GameObject* localPlayer() const;
};
