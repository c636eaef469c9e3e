// The per-player hub on the player's root: every player behaviour reaches its companions
// through it. Weapon-side members are handles to classes weapons/ completes; player/ itself
// reaches the weapon manager only through IPlayerGunManager.
#pragma once

#include <vector>

#include "match/i_match_player.h"
#include "platform/engine/camera.h"
#include "platform/engine/handle.h"
#include "platform/engine/transform.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "player/interface_ref.h"

class kx_PlayerNetwork;
class kx_FirstPersonController;
class kx_PlayerHealthManager;
class kx_PlayerSettings;
class kx_GunManager;  // weapons/
class kx_PlayerAnimations;
class kx_BodyPartManager;
class kx_Recoil;        // weapons/
class kx_CameraShaker;  // periphery/
class kx_CameraRay;
class kx_WeaponBob;   // weapons/
class kx_WeaponSway;  // weapons/
class IPlayerGunManager;

class kx_PlayerReferences : public engine::Behaviour, public IMatchPlayer {
  public:
    // In the order every player template fills them.
    engine::Handle<kx_PlayerNetwork> playerNetwork;
    engine::Handle<kx_FirstPersonController> firstPersonController;
    engine::Handle<kx_PlayerHealthManager> playerHealthManager;
    engine::Handle<kx_PlayerSettings> playerSettings;
    engine::Handle<kx_GunManager> gunManager;
    engine::Handle<kx_PlayerAnimations> playerAnimations;
    engine::Handle<kx_BodyPartManager> bodyPartManager;
    engine::Handle<kx_Recoil> recoil;
    engine::Handle<kx_CameraShaker> cameraShaker;
    engine::Handle<kx_CameraRay> cameraRay;
    engine::Handle<kx_WeaponBob> weaponBob;
    engine::Handle<kx_WeaponSway> weaponSway;
    engine::Handle<physics::CharacterController> characterController;
    engine::Handle<net::NetworkView> nexoView;
    engine::Handle<engine::Camera> playerCamera;
    engine::Handle<engine::Camera> weaponCamera;
    engine::Handle<engine::Transform> leftArmTarget;
    engine::Handle<engine::Transform> cameraTransform;
    float DefaultCameraFOV = 60.0f;
    std::vector<engine::Handle<physics::Collider>> allColliders;

    // The weapon manager under this player, as player/ sees it (none on remote copies
    // and before weapons are attached).
    IPlayerGunManager* GunManager();

    // Every collider under this player (hit boxes, the capsule, weapons), collected on
    // first use.
    const std::vector<engine::Handle<physics::Collider>>& GetAllColliders();

    // What the match asks of a spawned player: where others aim, and the room menu's
    // suicide.
    engine::Transform* AimReference() override;
    void Suicide(bool increaseWarnings) override;

  private:
    InterfaceRef<IPlayerGunManager> gunManagerLink_;
    bool searchedGunManager_ = false;
};
