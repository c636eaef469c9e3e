// kx_AutoWeaponFire: the auto-fire assistant of touch devices. While the crosshair rests on
// an enemy (a player or a bot of the other team, anyone in a one-team mode) within the
// weapon's reach, a bar charges for WaitToFireTime; full, it tells the gun to fire every
// frame it stays there. A glance away within 0.22 s of firing keeps the charge. On only
// when the game setting AutoWeaponFire is.
#pragma once

#include <cstdint>

#include "core/kx_gun_info.h"
#include "core/kx_nexo_helper.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/handle.h"
#include "platform/physics/physics_types.h"

namespace engine {
class Camera;
class GameObject;
}  // namespace engine
namespace engine::ui {
class Image;
}

class kx_AutoWeaponFire : public kx_NexoHelper, public kx_SceneInstance<kx_AutoWeaponFire> {
  public:
    static constexpr float kGlanceGrace = 0.22f;  // seconds after firing a look away is forgiven
    static constexpr float kKnifeRange = 3.0f;

    // [SECTION] authored fields (class defaults)
    float WaitToFireTime = 1.0f;
    float ViewRange = 50.0f;
    float SniperRangeMultiplier = 3.0f;
    engine::Handle<engine::GameObject> BarUI;
    engine::Handle<engine::ui::Image> BarImage;

    // [SECTION] state
    engine::Handle<engine::Camera> PlayerCamera;
    physics::RaycastHit Ray;
    bool HitSome = false;  // the crosshair was over an enemy
    float waitTime = 0.0f;
    const kx_GunInfo* ActualGun = nullptr;  // the weapon in hand, in the game data's table
    float LastOverTime = 0.0f;

    // Whether the gun is to fire now; asked once per frame by the gun.
    bool Fire();
    // The last answer and the frame it was given in (-1: never asked), for the sim's view.
    bool lastAnswer = false;
    std::int64_t lastAskedFrame = -1;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void onLocalSpawn();
    void onLocalDeath();
    void onChangeWeapon(int gunID);
    bool decide();
    void reset();
    void showBar(bool shown);
    void takeLocalPlayer();
    bool isEnemy(const engine::GameObject& root);
    bool subscribed_ = false;
};
