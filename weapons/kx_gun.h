// kx_Gun: the local player's first-person weapon. One per weapon object under the player's
// weapon root, of which the gun manager keeps one active. It reads fire, aim, reload and
// fire-mode input, keeps the fire-rate clock, spends and reloads ammunition, releases
// bullets, grenades and melee strikes, widens and narrows the spread, moves the weapon
// between hip and aim, kicks the recoil, and tells the network sync about every shot.
//
// Sections of kx_gun*.cpp: life cycle and frame (kx_gun.cpp), fire routines and shots
// (kx_gun_fire.cpp), melee and grenades (kx_gun_throw.cpp), reload and ammunition
// (kx_gun_ammo.cpp).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/event_records.h"
#include "platform/engine/audio.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"
#include "platform/physics/physics_types.h"
#include "weapons/bullet_data.h"
#include "weapons/kx_gun_base.h"
#include "weapons/weapon_enums.h"

namespace engine {
class Camera;
class GameObject;
class ParticleSystem;
class Renderer;
class Transform;
}  // namespace engine

class IWeapon;
class IWeaponOwner;
class kx_GunManager;
class kx_ObjectPooling;
class kx_Recoil;
class kx_WeaponAnimation;
class kx_WeaponBob;
class kx_WeaponSway;
struct kx_WeaponTemplate;

class kx_Gun : public kx_GunBase {
  public:
    kx_Gun();
    ~kx_Gun() override;
    // [SECTION] authored fields, in declared order (class defaults)
    std::unique_ptr<IWeapon> WeaponBinding;  // optional custom fire logic
    float CrossHairScale = 8.0f;
    BulletInstanceMethod bulletInstanceMethod = BulletInstanceMethod::Pooled;
    std::string BulletName = "bullet";
    std::string bulletPrefab;  // template of an instanced bullet
    std::string grenade;       // template of a thrown projectile
    engine::Handle<engine::ParticleSystem> muzzleFlash;
    engine::Handle<engine::ParticleSystem> shell;
    engine::Handle<engine::Transform> muzzlePoint;
    std::string impactEffect;
    engine::Vector3 AimPosition;
    engine::Vector3 DefaultPos;
    engine::Vector3 CurrentPos;
    bool useSmooth = true;
    float AimSmooth = 10.0f;
    ShakerPresent shakerPresent;
    float aimZoom = 50.0f;
    bool CanAuto = true;
    bool CanSemi = true;
    bool CanSingle = true;
    int pelletsPerShot = 10;
    float delayForSecondFireSound = 0.45f;
    int roundsPerBurst = 3;
    float lagBetweenBurst = 0.5f;
    bool isBursting = false;
    std::vector<engine::Handle<engine::GameObject>> OnAmmoLauncher;
    bool ThrowByAnimation = false;
    int impactForce = 50;
    float bulletSpeed = 200.0f;
    bool AutoReload = true;
    bool m_AllowQuickFire = true;
    ReloadPer reloadPer = ReloadPer::Magazine;
    int bulletsPerClip = 50;
    int numberOfClips = 5;
    int maxNumberOfClips = 10;
    float DelayFire = 0.85f;
    engine::Vector2 spreadMinMax{1.0f, 3.0f};
    float spreadAimMultiplier = 0.5f;
    float spreadPerSecond = 0.2f;
    float spread = 0.0f;
    float decreaseSpreadPerSec = 0.5f;
    float AimSwayAmount = 0.01f;
    bool isReloading = false;
    float RecoilAmount = 5.0f;
    float RecoilSpeed = 2.0f;
    bool SoundReloadByAnim = false;
    engine::AudioClipRef TakeSound, FireSound, DryFireSound, ReloadSound, ReloadSound2,
        ReloadSound3;
    engine::Handle<engine::AudioSource> DelaySource;
    std::vector<engine::Renderer*> weaponRenders;  // found on first use when empty
    float nextFireTime = 0.0f;
    engine::Handle<engine::Camera> PlayerCamera;
    bool BlockAimFoV = false;
    bool HaveInfinityAmmo = false;
    bool m_enable = true;  // false after the round end: the gun stops reacting
    engine::Handle<kx_WeaponBob> GunBob;
    engine::Handle<kx_WeaponSway> SwayGun;
    engine::Handle<kx_Recoil> RecoilManager;
    bool canBeTakenWhenIsEmpty = true;
    bool alreadyKnife = false;
    engine::Handle<engine::AudioSource> Source;
    engine::Handle<engine::AudioSource> FireSource;
    engine::Handle<engine::Camera> WeaponCamera;
    bool inReloadMode = false;  // a reload was interrupted and resumes on the next draw
    AmmunitionType AmmoType = AmmunitionType::Bullets;
    bool isInitialized = false;
    BulletData BulletSettings;
    PlayerFPState FPState = PlayerFPState::Idle;
    engine::Vector3 firePosition;
    engine::Quaternion fireRotation;
    engine::Vector2 defaultSpreadRange;
    int extraDamage = 0;
    engine::Handle<engine::Transform> defaultMuzzlePoint;

    // Copies the authored scene data of a weapon (sounds come as clips of those names).
    void ApplyTemplate(const kx_WeaponTemplate& data);

    // [SECTION] called by the gun manager
    void Initialized();
    void Setup(bool initial);
    // Seconds the hide animation takes.
    float DisableWeapon(bool isFastKill);
    void QuickMelee(std::function<void()> callback);
    void FastGrenadeFire(std::function<void()> callback);
    bool AllowQuickFire() const;
    bool CanBeTaken() const;
    void SetInifinityAmmo(bool infinity);
    void SetDefaultWeaponCameraFOV(float fov);
    void OverrideMuzzlePoint(engine::Transform* point);
    void ResetDefaultMuzzlePoint();
    void SetWeaponRendersActive(bool active);
    int GetCompactClips() const;
    GunType WeaponType() const { return Info().Type; }
    void SetWeaponType(GunType type) { Info().Type = type; }
    int Damage() const { return Info().Damage + extraDamage; }
    void SetDamage(int extra) { extraDamage = extra; }
    bool CanFire() const;
    bool CanAiming() const;
    bool CanReload() const;

    // [SECTION] called by the touch controls
    void OnFire();
    void OnReload();

    // [SECTION] called by the weapon animation
    void AddBullet(int bullets);
    void FinishReload();
    void PlayReloadAudio(int part);
    // The throw an animation event releases (when ThrowByAnimation).
    void ThrowGrenade();
    void DrawComplete();

    // [SECTION] called by the sniper scope
    void SetToAim();

    // [SECTION] fire routines
    void SingleFire();
    void LoopFire();
    void Reload(float delay);
    // A melee strike; returns the seconds its animation takes.
    float KnifeFire(bool quickFire);
    void GrenadeFire(bool fastFire);
    void ChangeFireMode();
    // The effects of a custom logic's shot (the launcher): sound, aim-fire clip, muzzle flash,
    // one round spent, recoil, and the automatic reload after a second when empty.
    void ReleaseCustomShot();
    void CheckBullets(float delay);
    // The fire-mode label of the current type ("AUTO", "SEMI", "SINGLE", "--").
    std::string_view FireTypeLabel() const;
    void OnPickUpAmmo(int bullets, int projectiles, int gunID);
    void UpdateUI();
    // Fills BulletSettings for the next bullet or projectile.
    void RefillBulletSettings();

    IWeaponOwner* owner() const { return owner_; }
    kx_GunManager* gunManager() const;
    kx_WeaponAnimation* weaponAnimation() const { return _anim.get(); }
    kx_ObjectPooling* pooling() const;

    // [SECTION] behaviour hooks
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnUpdate() override;

  private:
    // Input of one frame, read once: all false while input is not accepted.
    struct FrameInput {
        bool firePressed = false;
        bool fireHeld = false;
        bool aimHeld = false;
        bool reloadPressed = false;
        bool fireModePressed = false;
    };
    FrameInput readInput() const;
    void updateAim(float dt);
    void updateUpperBodyState();
    void updateSpread();
    void applyFireRateClock();
    void machineGunFire();
    void sniperFire();
    void shotgunFire();
    engine::Routine burstFire();
    void oneShot();
    void onFireCommons();
    void delayedSecondSound();
    engine::Routine doReload(float delay);
    engine::Routine reloadSounds();
    engine::Routine throwGrenade(bool fastFire, bool withDelay);
    engine::Routine fastGrenade(std::function<void()> callback);
    engine::Routine quickMelee(std::function<void()> callback);
    void fireOneProjectile(engine::Vector3 angularVelocity);
    void releaseGrenade(bool fastFire);
    void meleeHit(const physics::RaycastHit& hit);
    void playFireSound(engine::AudioSource* source, bool withPitch);
    void showAmmoLaunchers(bool shown);
    void cancelFiring();
    void resetKnife();
    void onRoundEnd();
    void spend(int rounds);
    bool aimRay(engine::Vector3 origin, engine::Vector3 direction, float maxDistance,
                physics::RaycastHit& hit) const;
    void subscribe();
    void unsubscribe();
    // The touch HUD's fire and reload buttons (touch devices only).
    void subscribeTouch();
    void unsubscribeTouch();
    // On a touch device with the auto-fire setting: the assistant's decision, else none.
    std::optional<bool> autoFireDecision();
    float now() const;

    IWeaponOwner* owner_ = nullptr;
    engine::Handle<kx_GunManager> manager_;
    engine::Handle<kx_WeaponAnimation> _anim;
    bool lastAimState = false;
    float currentZoom = 0.0f;
    float m_defaultSwayAmount = 0.0f;
    float m_defaultSwaySmooth = 0.0f;
    bool grenadeFired = false;
    bool fastThrow_ = false;
    bool m_canFire = false;
    bool m_canAim = false;
    bool subscribed_ = false;
    bool touchSubscribed_ = false;
    bool reloadRunning_ = false;
    bool pendingResume_ = false;
    std::optional<KorvoPlayer> ownActor_;  // this weapon's player, when no match knows it
};
