// kx_Gun, melee and thrown weapons: the melee strike, the grenade throw (by timer or by the
// throw clip's event), the quick grenade and quick melee used from another weapon.
#include <algorithm>

#include "core/kx_event_handler.h"
#include "periphery/kx_crosshair.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "weapons/i_weapon_owner.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_projectile.h"
#include "weapons/kx_recoil.h"
#include "weapons/kx_shot_probe.h"
#include "weapons/kx_weapon_animation.h"
#include "weapons/kx_weapon_damage.h"

using engine::Vector3;

// [SECTION] melee

float kx_Gun::KnifeFire(bool quickFire) {
    // Returns the length of the strike animation, or 0 when no strike was due, and quickMelee
    // waits that long. The loop ends once nextFireTime has caught up with the clock or bulletsLeft
    // is used up, so the steps inside it must move one of them.
    applyFireRateClock();
    float length = 0.0f;
    while (nextFireTime < now() && bulletsLeft > 0) {
        isFiring = true;
        alreadyKnife = true;
        // Each strike restarts the half second. Strikes at 0.0 s and 0.3 s reset the flags at 0.8
        // s, not at 0.5 s in the middle of the second one.
        CancelInvoke("ResetKnife");
        Invoke(
            "ResetKnife", [this] { resetKnife(); }, 0.5f);
        engine::Transform* camera = PlayerCamera ? &PlayerCamera->transform() : &transform();
        const float reach =
            static_cast<float>(Info().Range) + (owner_ ? owner_->CameraRayExtraDistance() : 0.0f);
        RefillBulletSettings();
        // The shot is recorded before the ray is cast, so that the hit or the miss can be reported
        // under the same number.
        const int shot = kx_ShotProbe::Of(world()).RecordShot(BulletSettings, camera->position());
        physics::RaycastHit hit;
        if (aimRay(camera->position(), camera->forward(), reach, hit))
            kx_WeaponDamage::Melee(*this, hit, shot);
        else
            kx_ShotProbe::Of(world()).RecordMiss(shot, reach);
        if (_anim) length = _anim->KnifeFire(quickFire);
        if (owner_) owner_->IsFire(GunType::Knife, Vector3::zero());
        onFireCommons();
        if (kx_Crosshair* crosshair = kx_Crosshair::Instance()) crosshair->OnFire();
        isFiring = false;
        kx_EventHandler::DispatchLocalPlayerFire(GunID);
    }
    return length;
}

void kx_Gun::resetKnife() {
    isFiring = false;
    alreadyKnife = false;
}

engine::Routine kx_Gun::quickMelee(std::function<void()> callback) {
    const float t = KnifeFire(true);
    co_await engine::WaitForSeconds{t};
    // Called even when no strike was made and t is 0, because the manager's callback is what
    // unlocks switching again.
    if (callback) callback();
    gameObject().SetActive(false);
}

void kx_Gun::QuickMelee(std::function<void()> callback) {
    StartCoroutine(quickMelee(std::move(callback)));
}

// [SECTION] grenades

void kx_Gun::GrenadeFire(bool fastFire) {
    if (grenadeFired || now() - nextFireTime <= Info().FireRate) return;
    if (bulletsLeft <= 0) {
        // Nothing in the hand: never throw from an empty magazine.
        if (numberOfClips > 0 && !fastFire) Reload(1.0f);
        return;
    }
    isFiring = true;
    // Blocks a second throw until the projectile has left or releaseGrenade finds nothing to
    // throw.
    grenadeFired = true;
    // Kept for ThrowGrenade, which the clip's event calls without arguments.
    fastThrow_ = fastFire;
    if (ThrowByAnimation && _anim) {
        nextFireTime = now() + Info().FireRate;
        _anim->FireGrenade(fastFire);  // the clip's throw event calls ThrowGrenade()
        return;
    }
    StartCoroutine(throwGrenade(fastFire, true));
}

void kx_Gun::ThrowGrenade() {
    if (!grenadeFired) return;  // an event of a clip played for another reason
    StartCoroutine(throwGrenade(fastThrow_, false));
}

engine::Routine kx_Gun::throwGrenade(bool fastFire, bool withDelay) {
    float t = 0.0f;
    // The timed path starts the clip and waits here. On the animation path GrenadeFire has already
    // started the clip and its event marks the moment of release, so there is no wait.
    if (withDelay) {
        nextFireTime = now() + Info().FireRate;
        t = _anim ? _anim->FireGrenade(fastFire) : 0.0f;
        const float draw = fastFire && _anim ? _anim->GetDrawLenght() : 0.0f;
        // A quick throw also waits out the draw: with DelayFire 0.5 and a draw of 0.4 the grenade
        // leaves after 0.9 s, a normal one after 0.5 s.
        co_await engine::WaitForSeconds{DelayFire + draw};
    }
    releaseGrenade(fastFire);
    // Quick throws stop here, since fastGrenade does its own refill and hands the weapon back.
    if (fastFire || !AutoReload) co_return;
    // Waits for the rest of the clip: with t 1.2 and DelayFire 0.5 that is 0.7 s. A clip shorter
    // than the delay gives 0, not a negative wait.
    if (withDelay) co_await engine::WaitForSeconds{std::max(0.0f, t - DelayFire)};
    if (bulletsLeft == 0) {
        if (numberOfClips <= 0) {
            if (manager_) manager_->OnReturnWeapon();
        } else {
            Reload(0.0f);
        }
    }
}

void kx_Gun::releaseGrenade(bool /*fastFire*/) {
    if (bulletsLeft <= 0) {  // spent meanwhile (another path, a pickup swap)
        // Without this reset GrenadeFire would refuse every later throw.
        grenadeFired = false;
        isFiring = false;
        return;
    }
    // Drawn once and used twice, so the spin reported through the owner matches that of the local
    // projectile.
    const Vector3 angular = engine::Random::onUnitSphere() * 10.0f;
    fireOneProjectile(angular);
    spend(1);
    if (RecoilManager) RecoilManager->SetRecoil(RecoilAmount, RecoilSpeed);
    engine::Transform* parent = transform().parent();
    const engine::Quaternion rotation = parent ? parent->rotation() : transform().rotation();
    const Vector3 origin = muzzlePoint ? muzzlePoint->position() : transform().position();
    if (owner_) owner_->IsFireGrenade(spread, origin, rotation, angular);
    playFireSound(Source.get(), false);
    isFiring = false;
    if (bulletsLeft == 0) showAmmoLaunchers(false);
}

void kx_Gun::fireOneProjectile(Vector3 angularVelocity) {
    RefillBulletSettings();
    engine::Transform* parent = transform().parent();
    const engine::Quaternion rotation = parent ? parent->rotation() : transform().rotation();
    const Vector3 origin = muzzlePoint ? muzzlePoint->position() : transform().position();
    // With no grenade set nothing is spawned, but the shot is still recorded and grenadeFired
    // still cleared, so the throw can finish.
    engine::GameObject* thrown =
        grenade.empty() ? nullptr : world().scenes().instantiate(grenade, origin, rotation);
    const int shot = kx_ShotProbe::Of(world()).RecordShot(BulletSettings, origin);
    if (thrown) {
        if (auto* body = thrown->GetComponent<physics::Rigidbody>())
            body->setAngularVelocity(angularVelocity);
        if (auto* projectile = thrown->GetComponent<kx_Projectile>()) {
            // The thrower's own colliders are handed over before SetUp prepares the projectile.
            if (owner_) projectile->IgnoreThrower(owner_->OwnColliders());
            projectile->SetUp(BulletSettings);
            projectile->shotID = shot;
        }
    }
    // Ends the wait in fastGrenade and lets GrenadeFire accept the next throw.
    grenadeFired = false;
    kx_EventHandler::DispatchLocalPlayerFire(GunID);
}

engine::Routine kx_Gun::fastGrenade(std::function<void()> callback) {
    const float t = _anim ? _anim->GetFirePlusDrawLenght() : DelayFire;
    GrenadeFire(true);
    co_await engine::WaitForSeconds{t};
    // The throw leaves before the weapon goes back, however the clips are authored (a clip
    // without its throw event gives up after a second).
    const float giveUp = now() + 1.0f;
    co_await engine::WaitWhile{[this, giveUp] { return grenadeFired && now() < giveUp; }};
    // Moves one grenade from the spares to the hand: with a magazine of 1 and 3 spares, the throw
    // leaves 0, then 1 in hand and 2 spare. Infinite ammunition keeps the 3.
    if (numberOfClips > 0 && bulletsLeft < bulletsPerClip) {
        bulletsLeft += 1;
        if (!HaveInfinityAmmo) numberOfClips -= 1;
    }
    UpdateUI();
    if (callback) callback();
    // Ends throw routines still pending on this weapon before its model goes dark.
    StopAllCoroutines();
    gameObject().SetActive(false);
}

void kx_Gun::FastGrenadeFire(std::function<void()> callback) {
    StartCoroutine(fastGrenade(std::move(callback)));
}
