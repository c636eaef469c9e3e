// kx_Gun, ammunition: reloads per magazine and per bullet (with resume after a switch-away
// and cancel after the current bullet), the reload sounds, ammunition pickups and infinite
// ammunition. Spare counts never go below 0 and products of counts are taken in 64 bits.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "periphery/kx_weapon_hud.h"
#include "platform/engine/format.h"
#include "platform/engine/world.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_weapon_animation.h"

namespace {
// Clamps a 64-bit count into 0 to the largest int, so oversized sums and products stop at a bound
// instead of wrapping: 100000 * 50000 = 5000000000 comes back as 2147483647, and a negative count
// as 0.
int saturate(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}
}  // namespace

// [SECTION] reload

void kx_Gun::OnReload() {
    if (isInitialized && m_enable && CanReload()) Reload(0.2f);
}

void kx_Gun::Reload(float delay) {
    // reloadRunning_ covers the delay before isReloading is set, so repeated requests in that gap
    // do not start a second routine.
    if (reloadRunning_ || !isActiveAndEnabled()) return;
    StartCoroutine(doReload(delay));
}

engine::Routine kx_Gun::doReload(float delay) {
    // Firing is barred before the delay starts. When a per-bullet reload is already in progress
    // the routine stops two lines later, and FinishReload gives the permission to fire back.
    isAiming = false;
    m_canFire = false;
    if (isReloading) co_return;
    reloadRunning_ = true;
    co_await engine::WaitForSeconds{delay};
    // A resumed reload may go ahead with no spare magazines, because its magazine was already
    // deducted when it first started.
    if (numberOfClips > 0 || inReloadMode) {
        isReloading = true;
        if (_anim && reloadPer == ReloadPer::Bullet) {
            // The animation inserts bullet by bullet (AddBullet) and ends with FinishReload.
            const int count = std::min(numberOfClips, bulletsPerClip - bulletsLeft);
            // This routine ends here, but isReloading stays true until FinishReload clears it, so
            // a further doReload exits early.
            reloadRunning_ = false;
            _anim->SplitReload(Info().ReloadTime, count);
            co_return;
        }
        if (_anim) _anim->Reload(Info().ReloadTime);
        if (!SoundReloadByAnim) StartCoroutine(reloadSounds());
        // The magazine is paid for at the start, and not again when inReloadMode marks a resumed
        // reload.
        if (AmmoType == AmmunitionType::Clips && !inReloadMode && !HaveInfinityAmmo)
            numberOfClips = std::max(0, numberOfClips - 1);
        if (Info().Type == GunType::Grenade) showAmmoLaunchers(true);
        co_await engine::WaitForSeconds{Info().ReloadTime};
        if (AmmoType == AmmunitionType::Bullets) {
            // For Bullets, numberOfClips counts loose rounds. With 50 per magazine, 12 left and 20
            // spare, n = min(20, 38) = 20, giving 32 loaded and 0 spare.
            const int n = std::max(0, std::min(numberOfClips, bulletsPerClip - bulletsLeft));
            bulletsLeft += n;
            if (!HaveInfinityAmmo) numberOfClips -= n;
        } else {
            // A Clips reload swaps the whole magazine, so rounds left in the old one are not
            // returned to the spares.
            bulletsLeft = bulletsPerClip;
        }
    }
    // Also reached when there was nothing to load, so the flags cleared at the start are restored
    // and the weapon does not stay locked.
    UpdateUI();
    isReloading = false;
    m_canAim = true;
    m_canFire = true;
    inReloadMode = false;
    reloadRunning_ = false;
}

void kx_Gun::AddBullet(int bullets) {
    // Limits the insert to the free places: with 2 free, a request for 3 loads 2. A Clips weapon
    // pays nothing here; its magazine is deducted once in FinishReload.
    bullets = std::max(0, std::min(bullets, bulletsPerClip - bulletsLeft));
    if (AmmoType == AmmunitionType::Bullets && !HaveInfinityAmmo)
        numberOfClips = std::max(0, numberOfClips - bullets);
    bulletsLeft += bullets;
    UpdateUI();
}

// Closes the per-bullet reload that doReload handed to the animation. Without this call
// isReloading stays set and m_canFire stays false.
void kx_Gun::FinishReload() {
    if (AmmoType == AmmunitionType::Clips && !HaveInfinityAmmo)
        numberOfClips = std::max(0, numberOfClips - 1);
    isReloading = false;
    inReloadMode = false;
    m_canAim = true;
    m_canFire = true;
    UpdateUI();
}

void kx_Gun::PlayReloadAudio(int part) {
    const engine::AudioClipRef& clip = part == 0   ? ReloadSound
                                       : part == 1 ? ReloadSound2
                                                   : ReloadSound3;
    if (Source && clip) Source->PlayOneShot(clip);
}

engine::Routine kx_Gun::reloadSounds() {
    // The reload time is split into thirds, one per sound.
    const float t = Info().ReloadTime / 3.0f;
    if (Source && ReloadSound) Source->PlayOneShot(ReloadSound);
    if (manager_) manager_->HeadAnimation(1, 1.0f);
    if (ReloadSound2) {
        if (Info().Type == GunType::Shotgun) {
            // Counted once before the waits, so the later refill does not change the number of
            // insert sounds. With a 3 s reload and 5 rounds missing, each wait is 1 / 5 + 0.025 =
            // 0.225 s. With none missing the loop is skipped and nothing is divided by 0.
            const int count = bulletsPerClip - bulletsLeft;
            for (int i = 0; i < count; ++i) {
                co_await engine::WaitForSeconds{t / static_cast<float>(count) + 0.025f};
                if (Source) Source->PlayOneShot(ReloadSound2);
            }
        } else {
            co_await engine::WaitForSeconds{t};
            if (Source) Source->PlayOneShot(ReloadSound2);
        }
    }
    if (ReloadSound3) {
        co_await engine::WaitForSeconds{t};
        if (Source) Source->PlayOneShot(ReloadSound3);
        if (manager_) manager_->HeadAnimation(2, 1.0f);
    }
    co_await engine::WaitForSeconds{0.65f};
    if (manager_) manager_->HeadAnimation(0, 1.0f);
}

// [SECTION] ammunition pickups

void kx_Gun::OnPickUpAmmo(int bullets, int projectiles, int gunID) {
    // An id of -1 matches whichever weapon receives the call.
    if (gunID != -1 && gunID != GunID) return;
    const kx_GunInfo& info = Info();
    if (info.Type == GunType::Knife) return;
    kx_WeaponHUD* hud = kx_WeaponHUD::Instance();
    if (AmmoType == AmmunitionType::Bullets) {
        if (info.Type == GunType::Grenade) {
            const int added = std::max(0, projectiles);
            numberOfClips = saturate(std::int64_t{numberOfClips} + added);
            if (hud) hud->AddNotice(engine::Format("+{0} {1}", added, info.Name));
        } else {
            // Spare rounds are capped at full magazines' worth: 50 * 10 = 500. From 480, a pickup
            // of 50 ends at 500 and the notice reports the 20 really gained.
            const std::int64_t cap = std::int64_t{bulletsPerClip} * maxNumberOfClips;
            const std::int64_t before = numberOfClips;
            numberOfClips = saturate(std::clamp<std::int64_t>(before + bullets, 0, cap));
            if (hud)
                hud->AddNotice(
                    engine::Format("+{0} {1} Bullets", numberOfClips - before, info.Name));
        }
    } else if (numberOfClips < maxNumberOfClips && bulletsPerClip > 0) {
        // Only whole magazines count: 120 bullets at 50 each add 2, and the remaining 20 are
        // dropped. The test above keeps the divisor above 0.
        numberOfClips =
            std::min(numberOfClips + std::max(0, bullets) / bulletsPerClip, maxNumberOfClips);
    }
    UpdateUI();
}

// [SECTION] infinite ammunition

void kx_Gun::SetInifinityAmmo(bool infinity) {
    // Compared with the old flag before it is overwritten. Turning it on with 5 spares and 50 per
    // magazine gives 250, while every call, on or off, refills the magazine.
    const bool turningOn = infinity && !HaveInfinityAmmo;
    HaveInfinityAmmo = infinity;
    bulletsLeft = bulletsPerClip;
    // Counted once, on the change: repeated calls (or "off") must not multiply again.
    if (turningOn && AmmoType == AmmunitionType::Bullets)
        numberOfClips = saturate(std::int64_t{numberOfClips} * bulletsPerClip);
    if (isActiveAndEnabled()) UpdateUI();
}
