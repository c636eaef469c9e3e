// The first-person weapon model's clips: draw, hide, fire, aimed fire, melee, throw, reload
// and the per-bullet reload, played as named clips or as states of an animator, each
// returning how long it takes so the gun and the gun manager time their state changes on
// it. Animation events at authored clip times call back into the gun (throw, reload sounds,
// particles).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/enums.h"
#include "platform/engine/audio.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"
#include "weapons/weapon_enums.h"

namespace engine {
class Animation;
class Animator;
struct AnimatorController;
class ParticleSystem;
}  // namespace engine

class kx_Gun;
class kx_GunManager;
class kx_WeaponBob;
struct kx_WeaponClips;

// A named clip and its length in seconds at speed 1; no name or no length: missing.
struct kx_WeaponClip {
    std::string name;
    float length = 0.0f;
    bool present() const { return !name.empty() && length > 0.0f; }
};

// An event of a named clip, for the clip player (the animator carries its own).
struct kx_WeaponClipHook {
    std::string clip;
    float time = 0.0f;
    std::string function;
    int intParameter = 0;
};

class kx_WeaponAnimation : public engine::Behaviour {
  public:
    AnimationType m_AnimationType = AnimationType::Animation;
    kx_WeaponClip DrawName;
    kx_WeaponClip TakeOut;
    kx_WeaponClip SoloFireClip;
    std::vector<kx_WeaponClip> FireAnimations;
    kx_WeaponClip FireAimAnimation;
    kx_WeaponClip ReloadName;
    kx_WeaponClip IdleClip;
    float FireSpeed = 1.0f;
    float DrawSpeed = 1.0f;
    float HideSpeed = 1.0f;
    kx_WeaponClip StartReloadAnim;
    kx_WeaponClip InsertAnim;
    kx_WeaponClip AfterReloadAnim;
    float InsertSpeed = 1.0f;
    kx_WeaponClip QuickFireAnim;
    std::vector<engine::Handle<engine::ParticleSystem>> Particles;
    float ParticleRate = 5.0f;
    bool HasParticles = false;
    bool AnimatedMovements = false;
    bool DrawAfterFire = false;
    engine::Handle<engine::AudioSource> m_source;
    engine::AudioClipRef Reload_1, Reload_2, Reload_3;
    engine::AudioClipRef m_Fire;
    engine::Handle<kx_Gun> ParentGun;
    engine::Handle<kx_GunManager> GunManager;
    bool cancelReload = false;
    engine::Handle<kx_WeaponBob> GunBob;
    int TempState = 4;  // last movement state shown: 0 idle, 1 walk, 2 run, 4 none yet
    std::vector<kx_WeaponClipHook> clipEvents;

    // Sets the clips and lengths from authored data; in animator mode also builds the
    // model's animator and its states.
    void ApplyClips(const kx_WeaponClips& clips);

    // [SECTION] timed operations: each plays and returns seconds
    float DrawWeapon();
    float HideWeapon();
    float Fire();
    float AimFire();
    float KnifeFire(bool Quickfire);
    float FireGrenade(bool fastFire);
    void Reload(float ReloadTime);
    void SplitReload(float ReloadTime, int Bullets);
    void CancelReload() { cancelReload = true; }
    float GetFireLenght() const;
    float GetDrawLenght() const;
    float GetFirePlusDrawLenght() const { return GetFireLenght() + GetDrawLenght(); }

    // [SECTION] animation-event hooks
    void FireAudio();
    void ReloadSound(int index);
    void PlayThrow();
    void ThrowProjectile();
    void PlayParticle(int id);
    void StopParticle(int id);

    // The bob's movement callback in animator mode.
    void UpdateAnimated(PlayerState state);

    bool isSplitReloading() const { return splitReloading_; }

    void Awake() override;
    void OnEnable() override;

  private:
    engine::Animation* clipPlayer() const;
    engine::Animator* animator() const;
    // Plays a named clip from its start at a speed (clip mode) and schedules its events.
    void playClip(const kx_WeaponClip& clip, float speed, bool crossFade = false,
                  float fade = 0.0f);
    void playState(const char* state, float speed, float fade = -1.0f);
    void scheduleEvents(const std::string& clip, float speed);
    void callHook(const std::string& function, int value);
    void headAnimation(int state, float speed);
    engine::Routine splitReload(float reloadTime, int bullets);
    engine::Routine quickGrenade();
    void findParts();
    bool splitReloading_ = false;
};

// The animator controller a weapon model plays in animator mode: one state per clip with its
// length, a "Speed" parameter scaling the state in play, and the authored events.
std::shared_ptr<const engine::AnimatorController> BuildWeaponAnimatorController(
    const std::string& name, const kx_WeaponClips& clips);
