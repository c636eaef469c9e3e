// kx_AIShooterWeapon: the bot's arms. The master client picks one of the bot's weapons and
// tells everyone; when the brain asks, it fires at the target with the weapon's rate,
// pauses, accuracy and pellets, reloads when the magazine is empty, and now and then throws
// a grenade instead; each shot, reload and throw is mirrored on the other clients, which
// show it without dealing damage.
#pragma once

#include <vector>

#include "bots/ai_enums.h"
#include "bots/cached_view.h"
#include "core/kx_nexo_helper.h"
#include "platform/engine/audio.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"
#include "weapons/bullet_data.h"

namespace engine {
class Animator;
class AudioSource;
class GameObject;
class Transform;
}  // namespace engine
namespace net {
struct MessageInfo;
struct Player;
}  // namespace net
namespace Korvo::Runtime::AI {
class kx_AIWeapon;
}
class kx_AIShooterReferences;
class kx_AIShooterAgent;
class kx_MiniMapItem;
class kx_ObjectPooling;

class kx_AIShooterWeapon : public kx_NexoHelper {
  public:
    bool ForceFireWhenTargetClose = true;
    int Grenades = 3;
    float GrenadeSpeed = 50.0f;
    float MinumumDistanceForGranades = 20.0f;
    std::vector<engine::Handle<Korvo::Runtime::AI::kx_AIWeapon>> aiWeapons;
    std::string Grenade;   // the grenade's template
    int GrenadeGunID = 9;  // the weapon table's entry of the grenade (kill feed, damage)
    engine::Handle<engine::Transform> GrenadeFirePoint;
    engine::Handle<engine::AudioSource> FireSource;
    int bullets = 0;
    bool canFire = true;
    float attackTime = 0.0f;
    int FollowingShoots = 0;
    bool isFiring = false;
    engine::Handle<kx_AIShooterReferences> AiReferences;
    engine::Handle<engine::Animator> Anim;
    engine::Handle<engine::GameObject> bullet;
    engine::Handle<kx_ObjectPooling> Pooling;
    engine::Handle<Korvo::Runtime::AI::kx_AIWeapon> Weapon;
    int WeaponID = -1;
    BulletData m_BulletData;
    engine::Handle<kx_AIShooterAgent> AI;
    engine::Handle<kx_MiniMapItem> miniMapItem;

    // The launch speed of a thrown grenade and how many times a shot's pellets are spread.
    static constexpr float kLaunchSpeed = 15.0f;
    // The spread and its bound by accuracy profile.
    static void SpreadFor(Korvo::Runtime::AI::AIWeaponAccuracy accuracy, float& spread,
                          float& maxSpread);

    engine::Transform* FirePoint() const;
    // The brain asks for a shot (on every client; only the master client fires).
    void Fire(Korvo::Runtime::AI::FireReason reason);
    // One bullet from `origin` towards `target`; a remote one only shows.
    void FireSingleProjectile(engine::Vector3 origin, engine::Vector3 target, bool remote);
    void PlayFireEffects();
    void ThrowGrenade(bool network, engine::Vector3 velocity, engine::Vector3 forward);
    // The velocity that lands a throw at `target` from the grenade's fire point.
    engine::Vector3 GetVelocity(engine::Vector3 target) const;
    static engine::Vector3 LaunchVelocity(engine::Vector3 from, engine::Vector3 target,
                                          engine::Vector3 gravity, float speed = kLaunchSpeed);
    // The master's weapon choice, applied on every client.
    void SyncAIWeapon(int index);
    void StartReload();
    // Stops shooting, reloading and throwing (the bot died).
    void StopAll();

    // The reason the brain gave last, and how often it asked (tests, korvo-sim).
    Korvo::Runtime::AI::FireReason lastReason = Korvo::Runtime::AI::FireReason::Normal;
    int fireRequests = 0;

    // This bot's network view (found once).
    net::NetworkView* botView() const { return view_.get(*this); }

  protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    engine::Routine Reload(bool remote);
    engine::Routine ThrowRoutine(bool network, engine::Vector3 velocity, engine::Vector3 forward);
    void showOnMiniMap();
    void onPlayerEnter(const net::Player& player);
    void registerRpcs();
    bool ownsBots() const;
    void fireAnimation();
    bool subscribed_ = false;
    int lastShot_ = 0;  // the last shot's record in the shot probe
    bots::CachedView view_;
};
