// The authored scene data of every weapon (assets/WeaponTemplates.json): magazine and spare
// ammunition, pellets, burst, spread, fire modes, aim and recoil feel, thrown projectiles and
// explosion radius, sounds, animation clip lengths and events. The weapon table of the game
// data keeps damage, fire rate, reload time and range; the two meet by GunID. Read once per
// world and checked at load: a bad value stops the load naming the weapon and the field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/asset_reader.h"
#include "core/enums.h"
#include "platform/engine/math.h"
#include "weapons/weapon_enums.h"

class kx_GameData;

// A sound as authored: its name and length; an empty name is no sound.
struct kx_WeaponSound {
    std::string name;
    float length = 0.0f;
    bool present() const { return !name.empty(); }
    void readFrom(const AssetReader& r);
};

// An animation event at an authored time of one of the weapon's clips.
struct kx_WeaponClipEvent {
    std::string clip;      // "Fire", "FireAim", "Reload", ...
    float time = 0.0f;     // seconds into the clip
    std::string function;  // "ThrowProjectile", "ReloadSound", "FireAudio", ...
    int intParameter = 0;
    void readFrom(const AssetReader& r);
};

// The first-person model's clips: their lengths in seconds (0: the clip is missing).
struct kx_WeaponClips {
    AnimationType type = AnimationType::Animator;
    float Draw = 0.0f;
    float Hide = 0.0f;
    std::vector<float> Fire;  // one or more fire clips
    float FireAim = 0.0f;
    float Reload = 0.0f;
    float Idle = 0.0f;
    float StartReload = 0.0f;
    float Insert = 0.0f;
    float AfterReload = 0.0f;
    float QuickFire = 0.0f;
    float Walk = 0.0f;
    float Run = 0.0f;
    float FireSpeed = 1.0f;
    float DrawSpeed = 1.0f;
    float HideSpeed = 1.0f;
    float InsertSpeed = 1.0f;  // seconds per inserted bullet
    bool DrawAfterFire = false;
    bool AnimatedMovements = false;
    std::vector<kx_WeaponClipEvent> events;
    void readFrom(const AssetReader& r);
};

// A thrown weapon's projectile.
struct kx_WeaponProjectile {
    ProjectileType type = ProjectileType::Grenade;
    bool OnHit = false;     // goes off on impact instead of by its timer
    int TimeToExploit = 3;  // seconds of the timer
    float speed = 25.0f;
    float explosionRadius = 0.0f;
    float DisappearIn = 3.0f;  // seconds the blast or fire lasts
    void readFrom(const AssetReader& r);
};

struct kx_WeaponTemplate {
    std::string Name;
    int GunID = -1;

    // [SECTION] magazine and ammunition
    int bulletsPerClip = 50;
    int numberOfClips = 5;
    int maxNumberOfClips = 10;
    ReloadPer reloadPer = ReloadPer::Magazine;
    bool AutoReload = true;
    bool HaveInfinityAmmo = false;
    bool canBeTakenWhenIsEmpty = true;
    bool m_AllowQuickFire = true;

    // [SECTION] shots
    int pelletsPerShot = 10;
    int roundsPerBurst = 3;
    float lagBetweenBurst = 0.5f;
    float delayForSecondFireSound = 0.45f;
    bool CanAuto = true;
    bool CanSemi = true;
    bool CanSingle = true;
    float bulletSpeed = 200.0f;
    int impactForce = 50;
    std::string BulletName = "bullet";
    BulletInstanceMethod bulletInstanceMethod = BulletInstanceMethod::Pooled;

    // [SECTION] spread
    engine::Vector2 spreadMinMax{1.0f, 3.0f};
    float spreadAimMultiplier = 0.5f;
    float spreadPerSecond = 0.2f;
    float decreaseSpreadPerSec = 0.5f;

    // [SECTION] aim and feel
    engine::Vector3 DefaultPos{0.15f, -0.2f, 0.35f};
    engine::Vector3 AimPosition{0.0f, -0.12f, 0.25f};
    bool useSmooth = true;
    float AimSmooth = 10.0f;
    float aimZoom = 50.0f;
    bool BlockAimFoV = false;
    float AimSwayAmount = 0.01f;
    float RecoilAmount = 5.0f;
    float RecoilSpeed = 2.0f;
    float CrossHairScale = 8.0f;
    bool sniperScope = false;

    // [SECTION] thrown weapons and launchers
    float DelayFire = 0.85f;
    bool ThrowByAnimation = false;
    bool OnAmmoLauncher = false;  // a visible round (grenade in hand, loaded rocket)
    std::optional<kx_WeaponProjectile> projectile;
    float explosionRadius = 0.0f;  // a launcher's rocket blast

    // [SECTION] sounds and clips
    kx_WeaponSound TakeSound, FireSound, DryFireSound, ReloadSound, ReloadSound2, ReloadSound3;
    bool SoundReloadByAnim = false;
    std::optional<kx_WeaponClips> clips;

    void readFrom(const AssetReader& r);
};

// The four weapon ids (slots 0..3) of each class's default loadout.
struct kx_DefaultLoadouts {
    std::vector<int> Assault, Engineer, Recon, Support;
    void readFrom(const AssetReader& r);
};

class kx_WeaponTemplates {
  public:
    kx_DefaultLoadouts Loadouts;
    std::vector<kx_WeaponTemplate> Weapons;

    // The world's table, read from "WeaponTemplates" and checked against the game data's
    // weapon table on first use; raises engine::AssetError naming weapon and field.
    static const kx_WeaponTemplates& Instance();
    // Reads and checks an asset (tests pass their own).
    static kx_WeaponTemplates FromJson(const nlohmann::json& asset, const std::string& file,
                                       const kx_GameData& gameData);

    const kx_WeaponTemplate* Find(int gunID) const;
    const kx_WeaponTemplate* Find(std::string_view name) const;

    void readFrom(const AssetReader& r);
};
