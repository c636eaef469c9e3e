// kx_Gun, firing: the fire-rate clock, the routines of each weapon family, one bullet's
// release, the effects every shot shares, and the fire-mode switch.
//
// Every routine stops at an empty magazine: one long frame may owe several shots, but never
// more than the rounds left.
#include <algorithm>

#include "core/kx_event_handler.h"
#include "core/kx_object_pooling.h"
#include "periphery/kx_crosshair.h"
#include "periphery/kx_weapon_hud.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/particles.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/physics.h"
#include "weapons/i_weapon.h"
#include "weapons/i_weapon_owner.h"
#include "weapons/kx_bullet.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_recoil.h"
#include "weapons/kx_shot_probe.h"
#include "weapons/kx_weapon_animation.h"
#include "weapons/kx_weapon_match.h"

using engine::Quaternion;
using engine::Vector3;

namespace {
// An aim hit closer than this to the muzzle would turn the bullet sideways; the bullet then
// leaves from the camera instead.
constexpr float kMinAimDistance = 5.0f;
// Distance ahead of the camera of the target reported to the owner when the aim ray gives no
// usable hit. The bullet's own direction does not depend on it.
constexpr float kAimAhead = 100.0f;
}  // namespace

// [SECTION] entry points

void kx_Gun::OnFire() {
    if (!isInitialized || !m_enable || !CanFire()) return;
    SingleFire();
}

// Handles one press of the trigger. A custom binding replaces the whole switch, whatever the
// weapon type. Machinegun has no case here because LoopFire serves it.
void kx_Gun::SingleFire() {
    if (WeaponBinding) {
        WeaponBinding->OnFireDown();
        return;
    }
    switch (Info().Type) {
        case GunType::Shotgun:
            shotgunFire();
            break;
        case GunType::Sniper:
            sniperFire();
            break;
        case GunType::Pistol:
            // Shares the automatic routine: the clock lets one round go per press as long as the
            // frame is shorter than the fire interval.
            machineGunFire();
            break;
        case GunType::Burst:
            // The burst runs over several frames, so a press during it must not start a second one
            // that would spend rounds in parallel.
            if (!isBursting) StartCoroutine(burstFire());
            break;
        case GunType::Grenade:
            GrenadeFire(false);
            break;
        case GunType::Knife:
            if (!alreadyKnife) KnifeFire(false);
            break;
        default:
            break;
    }
}

void kx_Gun::LoopFire() {
    // The type test comes first, so a custom binding gets OnFire only while the weapon is in
    // Machinegun mode.
    if (Info().Type != GunType::Machinegun) return;
    if (WeaponBinding)
        WeaponBinding->OnFire();
    else
        machineGunFire();
}

// [SECTION] the fire-rate clock

void kx_Gun::applyFireRateClock() {
    // With FireRate 0.1, a frame of 0.02 s and t = 10, an old clock of 5 becomes 9.98. That is
    // just below now, so one shot leaves and the clock moves to 10.08. A clock less than one
    // interval behind is kept, which preserves the average rate.
    const float t = now();
    // Rested longer than one interval: the first shot leaves at once, and the clock does not
    // hand out the shots of the whole pause.
    if (nextFireTime < t - Info().FireRate) nextFireTime = t - engine::Time::deltaTime();
}

// [SECTION] fire routines

void kx_Gun::machineGunFire() {
    applyFireRateClock();
    // Each pass adds FireRate to the clock in onFireCommons, which ends the loop once it catches
    // up with now. The magazine test bounds it even if FireRate were 0.
    while (nextFireTime < now() && bulletsLeft > 0) {
        oneShot();
        if (_anim) {
            if (isAiming)
                _anim->AimFire();
            else
                _anim->Fire();
        }
        onFireCommons();
        if (!isAiming && muzzleFlash) muzzleFlash->Play();
        // Tested after onFireCommons has spent the round, so the shot that empties the magazine
        // starts the reload itself.
        if (bulletsLeft == 0 && numberOfClips > 0 && AutoReload) Reload(0.2f);
    }
}

void kx_Gun::sniperFire() {
    applyFireRateClock();
    while (nextFireTime < now() && bulletsLeft > 0) {
        oneShot();
        if (_anim) _anim->Fire();
        onFireCommons();
        if (!isAiming && muzzleFlash) muzzleFlash->Play();
        // Schedules the second sound. The reload below waits 0.2 s longer than that sound's delay,
        // 0.65 s with the default, so the sound starts before the reload does.
        delayedSecondSound();
        if (manager_ && manager_->HeadAnimator) manager_->HeadAnimator->Play("Sniper", 0, 0.0f);
        if (bulletsLeft == 0 && numberOfClips > 0 && AutoReload)
            Reload(delayForSecondFireSound + 0.2f);
    }
}

void kx_Gun::shotgunFire() {
    applyFireRateClock();
    while (nextFireTime < now() && bulletsLeft > 0) {
        // Each pellet is a full oneShot, with its own aim ray, bullet and recorded shot. The round
        // is spent only afterwards, so bulletsLeft does not change between pellets.
        for (int i = 0; i < pelletsPerShot; ++i) oneShot();
        if (SoundReloadByAnim)
            playFireSound(Source.get(), false);
        else
            delayedSecondSound();
        if (_anim) _anim->Fire();
        // One round of ammunition for all its pellets.
        onFireCommons();
        if (!isAiming && muzzleFlash) muzzleFlash->Play();
        if (bulletsLeft == 0 && numberOfClips > 0 && AutoReload)
            Reload(delayForSecondFireSound + 0.3f);
    }
}

engine::Routine kx_Gun::burstFire() {
    // The clock is reset only after a rest longer than the gap between bursts, so a pause does not
    // earn several bursts in a row.
    if (nextFireTime < now() - lagBetweenBurst) nextFireTime = now() - engine::Time::deltaTime();
    do {
        // A burst is cut to what the magazine holds: 3 rounds wanted with 2 left fires 2. The loop
        // tests bulletsLeft again because the count can change during the waits.
        const int shots = std::min(roundsPerBurst, bulletsLeft);
        for (int i = 0; i < shots && bulletsLeft > 0; ++i) {
            isBursting = true;
            oneShot();
            onFireCommons();
            if (muzzleFlash) muzzleFlash->Play();
            if (_anim) _anim->Fire();
            co_await engine::WaitForSeconds{Info().FireRate};
        }
        // Added on top of the FireRate each round has already added. With 3 rounds at 0.1 and a
        // lag of 0.5, the clock advances by 0.8 in all, of which the waits use about 0.3.
        nextFireTime += lagBetweenBurst;
        if (bulletsLeft == 0 && numberOfClips > 0 && AutoReload) Reload(0.2f);
    } while (nextFireTime < now() && bulletsLeft > 0);
    // Cleared only after the wait that follows the last round, so a new burst cannot overlap that
    // interval.
    isBursting = false;
}

// [SECTION] one bullet

void kx_Gun::RefillBulletSettings() {
    const kx_GunInfo& info = Info();
    BulletSettings.Damage = static_cast<float>(info.Damage + extraDamage);
    BulletSettings.ImpactForce = static_cast<float>(impactForce);
    // A sniper fired from the hip gets three times the spread and the limit: with spread 1 and a
    // maximum of 3, the bullet receives 3 and 9. Read at each shot, so aiming takes effect on the
    // next bullet.
    const bool wideSniper = info.Type == GunType::Sniper && !isAiming;
    BulletSettings.Spread = wideSniper ? spread * 3.0f : spread;
    BulletSettings.MaxSpread = wideSniper ? spreadMinMax.y * 3.0f : spreadMinMax.y;
    BulletSettings.Speed = bulletSpeed;
    // The string is assigned only when it differs, since this runs for every bullet and every
    // pellet.
    if (BulletSettings.WeaponName != info.Name) BulletSettings.WeaponName = info.Name;
    // The position of the topmost object above the weapon, not of the muzzle; the bullet's start
    // is kept separately in firePosition.
    BulletSettings.Position = transform().root().position();
    BulletSettings.WeaponID = GunID;
    BulletSettings.isNetwork = false;
    BulletSettings.Range = static_cast<float>(info.Range);
    // The shooter is the player this weapon belongs to, known by its own network view (the
    // match's record of the local actor may lag behind a respawn); the match's record
    // answers where the weapon has no view.
    const IWeaponMatch& match = kx_WeaponMatch::Get();
    if (net::NetworkView* view = nexoView()) {
        // The actor is cached and rebuilt only when the view is a different one.
        if (!ownActor_ || ownActor_->ActorView.get() != view) ownActor_ = KorvoPlayer(view);
        BulletSettings.KorvoActor = *ownActor_;
        BulletSettings.ActorViewID = view->viewID();
    } else {
        BulletSettings.ActorViewID = match.LocalViewID();
        // BulletSettings is reused from shot to shot, so without the reset a missing actor would
        // leave the previous shooter in place.
        if (const KorvoPlayer* actor = match.LocalActor())
            BulletSettings.KorvoActor = *actor;
        else
            BulletSettings.KorvoActor.reset();
    }
}

// Casts the aim ray past the owner's own colliders and past triggers, so the player's body cannot
// become the target. Without an owner nothing is excluded.
bool kx_Gun::aimRay(Vector3 origin, Vector3 direction, float maxDistance,
                    physics::RaycastHit& hit) const {
    static const std::vector<physics::Collider*> none;
    const std::vector<physics::Collider*>& own = owner_ ? owner_->OwnColliders() : none;
    return physics::Physics::RaycastIgnoring(origin, direction, hit, maxDistance,
                                             physics::LayerMask::defaultRaycast(),
                                             physics::QueryTriggerInteraction::Ignore, own);
}

// Releases one bullet: fills the settings, finds the aim point, creates and records the bullet,
// then tells the crosshair, the owner and the event listeners. It spends no ammunition and leaves
// the clock alone; the calling routine does both through onFireCommons.
void kx_Gun::oneShot() {
    RefillBulletSettings();
    engine::Transform* camera = PlayerCamera ? &PlayerCamera->transform() : &transform();
    const Vector3 camPos = camera->position();
    const Vector3 camFwd = camera->forward();
    const Vector3 muzzle = muzzlePoint ? muzzlePoint->position() : transform().position();
    physics::RaycastHit hit;
    Vector3 target;
    // The ray starts at the camera, but the bullet starts at the muzzle and is turned towards the
    // hit point, so both lines meet at what the player looks at. A wall 3 units from the muzzle
    // fails the distance test and takes the other branch, as does a ray that hits nothing.
    if (aimRay(camPos, camFwd, physics::Physics::kInfinity, hit) &&
        Vector3::Distance(hit.point, muzzle) > kMinAimDistance) {
        firePosition = muzzle;
        fireRotation = Quaternion::LookRotation(hit.point - muzzle);
        target = hit.point;
    } else {
        firePosition = camPos;
        engine::Transform* parent = transform().parent();
        fireRotation = parent ? parent->rotation() : transform().rotation();
        target = camPos + camFwd * kAimAhead;
    }
    engine::GameObject* bullet = nullptr;
    if (bulletInstanceMethod == BulletInstanceMethod::Pooled) {
        if (kx_ObjectPooling* pool = pooling())
            bullet = pool->Instantiate(BulletName, firePosition, fireRotation);
    } else if (!bulletPrefab.empty()) {
        bullet = world().scenes().instantiate(bulletPrefab, firePosition, fireRotation);
    }
    // Recorded even when no bullet object could be made. The returned number ties the bullet to
    // its record through shotID.
    const int shot = kx_ShotProbe::Of(world()).RecordShot(BulletSettings, firePosition);
    if (bullet) {
        if (kx_Bullet* b = bullet->GetComponent<kx_Bullet>()) {
            b->SetUp(BulletSettings);
            // Needed because a bullet leaving from the camera position can start inside the
            // player's own colliders.
            if (owner_) b->IgnoreColliders(owner_->OwnColliders());
            b->shotID = shot;
        }
    }
    if (kx_Crosshair* crosshair = kx_Crosshair::Instance()) crosshair->OnFire();
    if (owner_) owner_->IsFire(Info().Type, target);
    if (Info().Type != GunType::Grenade) playFireSound(Source.get(), false);
    kx_EventHandler::DispatchLocalPlayerFire(GunID);
    // The fire routines above spend their round after this call, so the round being fired still
    // counts here. Spending it earlier would start a reload from inside the last shot.
    if (bulletsLeft == 0) Reload(0.2f);
}

// [SECTION] what every shot shares

void kx_Gun::playFireSound(engine::AudioSource* source, bool withPitch) {
    // Does nothing without a source or a clip. When withPitch is false the source keeps the pitch
    // it already had.
    if (!source || !FireSound) return;
    source->spread = engine::Random::Range(1.0f, 1.5f);
    if (withPitch) source->pitch = engine::Random::Range(1.0f, 1.075f);
    source->clip = FireSound;
    source->Play();
}

void kx_Gun::spend(int rounds) {
    bulletsLeft = std::max(0, bulletsLeft - rounds);
    UpdateUI();
}

// To be called once per round, not once per bullet: it spends one round and advances the clock by
// one interval.
void kx_Gun::onFireCommons() {
    playFireSound(FireSource.get(), true);
    spend(1);
    // Added to the old clock instead of being set from now, so time a frame overshoots counts
    // towards the next shot.
    nextFireTime += Info().FireRate;
    if (shell) shell->Play();
    if (RecoilManager) RecoilManager->SetRecoil(RecoilAmount, RecoilSpeed);
    kx_EventHandler::DoPlayerCameraShake(shakerPresent, "fpweapon", isAiming ? 0.5f : 1.0f);
}

// Unlike onFireCommons this does not move nextFireTime, so the pace of custom shots is left to the
// caller.
void kx_Gun::ReleaseCustomShot() {
    playFireSound(FireSource.get(), true);
    if (_anim) _anim->AimFire();
    if (muzzleFlash) muzzleFlash->Play();
    spend(1);
    if (RecoilManager) RecoilManager->SetRecoil(RecoilAmount, RecoilSpeed);
    kx_EventHandler::DoPlayerCameraShake(shakerPresent, "fpweapon", isAiming ? 0.5f : 1.0f);
    // Hidden while the weapon is empty; doReload shows them again for the Grenade type. This comes
    // before CheckBullets so that the hiding precedes the reload.
    if (bulletsLeft == 0) showAmmoLaunchers(false);
    CheckBullets(1.0f);
}

void kx_Gun::delayedSecondSound() {
    playFireSound(Source.get(), false);
    if (!ReloadSound3) return;
    // A newer shot replaces the pending sound. With two shots 0.3 s apart and a delay of 0.45 s,
    // it plays once, 0.75 s after the first.
    CancelInvoke("SecondSound");
    Invoke(
        "SecondSound",
        [this] {
            engine::AudioSource* source = DelaySource ? DelaySource.get() : Source.get();
            if (source) source->PlayOneShot(ReloadSound3);
        },
        delayForSecondFireSound);
}

// Starts the automatic reload only with an empty magazine, spares in hand and AutoReload set;
// otherwise the call has no effect.
void kx_Gun::CheckBullets(float delay) {
    if (bulletsLeft <= 0 && numberOfClips > 0 && AutoReload) Reload(delay);
}

// [SECTION] fire modes

void kx_Gun::ChangeFireMode() {
    // A reference into the weapon table, so writing Type changes what SingleFire and LoopFire
    // choose from the next call on.
    kx_GunInfo& info = Info();
    // With all modes allowed the order is Burst, Pistol, Machinegun and back to Burst. A barred
    // mode is stepped over: without CanSingle, Burst goes straight to Machinegun. If neither
    // alternative is allowed the type stays as it is, yet the label and sound below still follow.
    switch (info.Type) {
        case GunType::Burst:
            if (CanSingle)
                info.Type = GunType::Pistol;
            else if (CanAuto)
                info.Type = GunType::Machinegun;
            break;
        case GunType::Pistol:
            if (CanAuto)
                info.Type = GunType::Machinegun;
            else if (CanSemi)
                info.Type = GunType::Burst;
            break;
        case GunType::Machinegun:
            if (CanSemi)
                info.Type = GunType::Burst;
            else if (CanSingle)
                info.Type = GunType::Pistol;
            break;
        default:
            // Types without switchable modes leave here, with no label update and no sound.
            return;
    }
    if (kx_WeaponHUD* hud = kx_WeaponHUD::Instance()) hud->SetFireType(FireTypeLabel());
    if (manager_) manager_->PlaySound(0);
}
