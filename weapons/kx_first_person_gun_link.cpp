// Mirrors of another client's shots, made from this client's copy of the same weapon.
#include "weapons/kx_first_person_gun_link.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/physics/rigidbody.h"
#include "weapons/bullet_data.h"
#include "weapons/i_weapon.h"
#include "weapons/kx_bullet.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_projectile.h"

namespace {
// The name getter returns a reference, so its fallback must be an object that outlives the call; a
// temporary would dangle.
const std::string kNoName;
}

// An unlinked gun reads as -1, so callers can tell it from a weapon with ID 0.
int kx_FirstPersonGunLink::GunID() const { return gun ? gun->GunID : -1; }

const std::string& kx_FirstPersonGunLink::BulletName() const {
    return gun ? gun->BulletName : kNoName;
}

float kx_FirstPersonGunLink::BulletSpeed() const { return gun ? gun->bulletSpeed : 0.0f; }

engine::Vector2 kx_FirstPersonGunLink::SpreadMinMax() const {
    return gun ? gun->spreadMinMax : engine::Vector2{};
}

engine::AudioClipRef kx_FirstPersonGunLink::FireSound() const {
    return gun ? gun->FireSound : nullptr;
}

// True only when a gun is linked and it has a weapon animation.
bool kx_FirstPersonGunLink::HasWeaponModel() const { return gun && gun->weaponAnimation(); }

// Damage and impact force are zeroed and isNetwork is set here, so each mirror built from this
// data is for show only. Spread, speed and origin come from the remote shot, while ID and name
// come from the local gun and keep their defaults without one.
BulletData kx_FirstPersonGunLink::mirrored(const MirroredShotSettings& s) const {
    BulletData data;
    data.isNetwork = true;
    data.Damage = 0.0f;
    data.ImpactForce = 0.0f;
    data.MaxSpread = s.MaxSpread;
    data.Spread = s.Spread;
    data.Speed = s.Speed;
    data.Position = s.Position;
    if (gun) {
        data.WeaponID = gun->GunID;
        data.WeaponName = gun->Info().Name;
    }
    return data;
}

void kx_FirstPersonGunLink::SetUpMirroredBullet(engine::GameObject& bullet,
                                                const MirroredShotSettings& settings) {
    if (auto* b = bullet.GetComponent<kx_Bullet>()) b->SetUp(mirrored(settings));
}

engine::GameObject* kx_FirstPersonGunLink::CreateMirroredProjectile(
    engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 angularVelocity,
    const MirroredShotSettings& settings) {
    // Null tells the caller that nothing was thrown, either for want of a gun or because the gun
    // names no grenade prefab.
    if (!gun || gun->grenade.empty()) return nullptr;
    engine::GameObject* thrown = world().scenes().instantiate(gun->grenade, position, rotation);
    if (!thrown) return nullptr;
    if (auto* body = thrown->GetComponent<physics::Rigidbody>())
        body->setAngularVelocity(angularVelocity);
    // The throw is returned even without a projectile component; it then carries no shot data.
    if (auto* projectile = thrown->GetComponent<kx_Projectile>())
        projectile->SetUp(mirrored(settings));
    return thrown;
}

void kx_FirstPersonGunLink::FireCustomLogic(const net::NetTable& data) {
    if (!gun || !gun->WeaponBinding) return;
    kx_MirrorShooter shooter;
    shooter.localGun = gun.get();
    shooter.weaponPosition = gun->transform().position();
    // The root goes along so that the custom logic can keep the mirrored shot from hitting its own
    // shooter.
    shooter.shooterRoot = &gun->transform().root();
    gun->WeaponBinding->TPFire(shooter, data);
}
