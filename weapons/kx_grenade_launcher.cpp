// The launcher's shot and its mirror on other clients.
#include "weapons/kx_grenade_launcher.h"

#include "core/kx_event_handler.h"
#include "core/kx_object_pooling.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"
#include "weapons/i_weapon_owner.h"
#include "weapons/kx_grenade_launcher_projectile.h"
#include "weapons/kx_gun.h"

using engine::Quaternion;
using engine::Vector3;

// Pooled guns look the rocket up by BulletName, others instantiate bulletPrefab. A missing pool or
// an empty prefab gives null, so both callers test the result before using it.
engine::GameObject* kx_GrenadeLauncher::takeRocket(const kx_Gun& gun, Vector3 position,
                                                   Quaternion rotation) const {
    if (gun.bulletInstanceMethod == BulletInstanceMethod::Pooled) {
        kx_ObjectPooling* pool = kx_ObjectPooling::Instance();
        return pool ? pool->Instantiate(gun.BulletName, position, rotation) : nullptr;
    }
    if (gun.bulletPrefab.empty()) return nullptr;
    return engine::World::current()->scenes().instantiate(gun.bulletPrefab, position, rotation);
}

void kx_GrenadeLauncher::OnFireDown() {
    if (!FPWeapon) return;
    // nextFireTime holds the moment of the last shot, not of the next. With FireRate 0.8 and a
    // shot at 10.0, a press at 10.5 is refused (0.5 elapsed) and one at 10.9 fires.
    if (!(FPWeapon->Info().FireRate < engine::Time::time() - FPWeapon->nextFireTime)) return;
    Shoot();
}

void kx_GrenadeLauncher::Shoot() {
    // FPWeapon must be set by now: OnFireDown checks it, but a direct caller has to run
    // Initialitate first.
    kx_Gun& gun = *FPWeapon;
    // An empty gun leaves before the time is stamped, so the failed press does not delay the next
    // shot.
    if (gun.bulletsLeft <= 0) return;
    gun.nextFireTime = engine::Time::time();
    const Vector3 position =
        gun.muzzlePoint ? gun.muzzlePoint->position() : gun.transform().position();
    // The rocket starts at the muzzle but takes the camera's rotation, so it flies the way the
    // player looks.
    const Quaternion rotation =
        gun.PlayerCamera ? gun.PlayerCamera->transform().rotation() : gun.transform().rotation();
    // SetInfo copies BulletSettings, so they must be refreshed before the rocket receives them.
    gun.RefillBulletSettings();
    if (engine::GameObject* rocket = takeRocket(gun, position, rotation)) {
        if (auto* p = rocket->GetComponent<kx_GrenadeLauncherProjectile>()) {
            p->ExplosionRadius = explosionRadious;
            p->SetInfo(gun.BulletSettings);
        }
    }
    // This and the steps after it run even when no rocket could be made, so the other clients
    // still get the pose.
    gun.ReleaseCustomShot();
    if (IWeaponOwner* owner = gun.owner()) {
        net::NetTable table;
        // TPFire looks up these same two keys and expects a Vec3 and a Quat; change both ends
        // together.
        table["position"] = net::toValue(position);
        table["rotation"] = net::toValue(rotation);
        owner->SyncCustomProjectile(table);
    }
    kx_EventHandler::DispatchLocalPlayerFire(gun.GunID);
}

void kx_GrenadeLauncher::TPFire(const kx_MirrorShooter& tpWeapon, const net::NetTable& data) {
    // The table comes from another client: both values must be there with their types.
    const net::NetValue* position = net::find(data, "position");
    const net::NetValue* rotation = net::find(data, "rotation");
    // The null tests come first because is<> is called through the pointers.
    if (!position || !position->is<net::Vec3>() || !rotation || !rotation->is<net::Quat>()) {
        engine::Log::Warning(
            "A mirrored rocket came without a usable \"position\" and "
            "\"rotation\"; nothing was created.");
        return;
    }
    if (!tpWeapon.localGun) return;
    const kx_Gun& gun = *tpWeapon.localGun;
    const Vector3 at = net::toEngine(*position->get<net::Vec3>());
    const Quaternion turn = net::toEngine(*rotation->get<net::Quat>());
    engine::GameObject* rocket = takeRocket(gun, at, turn);
    if (!rocket) return;
    auto* p = rocket->GetComponent<kx_GrenadeLauncherProjectile>();
    if (!p) return;
    BulletData mirrored;
    mirrored.isNetwork = true;
    // Only the shooter's own client deals the damage; a mirror that carried any would count the
    // hit again.
    mirrored.Damage = 0.0f;
    mirrored.Speed = gun.bulletSpeed;
    mirrored.Position = tpWeapon.weaponPosition;
    mirrored.WeaponID = gun.GunID;
    mirrored.WeaponName = gun.Info().Name;
    p->ExplosionRadius = explosionRadious;
    p->SetInfo(mirrored);
    // This has to follow SetInfo, which overwrites the shooter with whatever it finds at the
    // data's position.
    if (tpWeapon.shooterRoot) p->SetShooter(*tpWeapon.shooterRoot);
}
