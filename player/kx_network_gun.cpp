// Mirrored shots and throws of a remote player's weapon.
#include "player/kx_network_gun.h"

#include "core/kx_game_data.h"
#include "core/kx_object_pooling.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"

// Replays a remote player's shots using the figures and sounds of the matching first-person gun.
// Fire sends a pooled bullet from the muzzle towards the hit point, while FireGrenade lets the gun
// build the projectile from the given pose. Both need LocalGun and stop with a warning without it;
// both end with the fire sound.
void kx_NetworkGun::Awake() {
    if (!Source) {
        Source = GetComponent<engine::AudioSource>();
        if (!Source) {
            engine::AudioSource& made = gameObject().AddComponent<engine::AudioSource>();
            made.playOnAwake = false;
            Source = &made;
        }
    }
    if (!Root) Root = &transform().root();
}

bool kx_NetworkGun::checkLocalGun() {
    if (LocalGun) return true;
    engine::Log::Warning("This tpv weapon: " + name() + " has not been defined!");
    return false;
}

int kx_NetworkGun::GetWeaponID() {
    // A negative ID means not resolved yet, so the lookup is repeated until LocalGun is set and
    // then kept.
    if (WeaponID < 0)
        if (IFirstPersonGun* gun = LocalGun.get()) WeaponID = gun->GunID();
    return WeaponID;
}

const kx_GunInfo* kx_NetworkGun::Info() {
    const int id = GetWeaponID();
    // The result is cached per weapon ID. It points into AllWeapons, so that container must not
    // reallocate while the pointer is in use.
    if (id == infoFor_) return info_;
    infoFor_ = id;
    info_ = nullptr;
    kx_GameData* data = kx_GameData::Instance();
    if (data && id >= 0 && id < static_cast<int>(data->AllWeapons.size()))
        info_ = &data->AllWeapons[static_cast<std::size_t>(id)];
    return info_;
}

void kx_NetworkGun::PlayFireSound() {
    IFirstPersonGun* gun = LocalGun.get();
    engine::AudioSource* source = Source.get();
    if (!gun || !source) return;
    source->pitch = engine::Random::Range(1.0f, 1.5f);
    source->PlayOneShot(gun->FireSound());
}

void kx_NetworkGun::Fire(engine::Vector3 hit) {
    if (!checkLocalGun()) return;
    IFirstPersonGun& gun = *LocalGun.get();
    engine::Vector3 from = transform().position();
    if (engine::ParticleSystem* flash = MuzzleFlash.get()) {
        flash->Play(false);
        // The bullet leaves from the muzzle flash when there is one, otherwise from this object's
        // position.
        from = flash->transform().position();
    }
    const engine::Vector3 dir = hit - from;
    // A hit point practically on the muzzle, within 0.0001 units, gives no usable direction, so
    // the weapon's own rotation is taken.
    const engine::Quaternion look =
        dir.sqrMagnitude() > 1e-8f ? engine::Quaternion::LookRotation(dir) : transform().rotation();
    // Starting from defaults keeps values of the previous shot out of this one.
    m_BulletData = MirroredShotSettings{};
    m_BulletData.Speed = gun.BulletSpeed();
    // This is the shooter's root position, not the point where the bullet starts.
    m_BulletData.Position = Root ? Root->position() : from;
    // Without a pool or a bullet the visible shot is left out, but the sound still plays.
    if (kx_ObjectPooling* pool = kx_ObjectPooling::Instance())
        if (engine::GameObject* bullet = pool->Instantiate(gun.BulletName(), from, look))
            gun.SetUpMirroredBullet(*bullet, m_BulletData);
    PlayFireSound();
}

void kx_NetworkGun::FireGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation,
                                engine::Vector3 angularVelocity) {
    if (!checkLocalGun()) return;
    IFirstPersonGun& gun = *LocalGun.get();
    MirroredShotSettings settings;
    // The y component is the upper end of the gun's spread range; the spread actually used comes
    // from the caller.
    settings.MaxSpread = gun.SpreadMinMax().y;
    settings.Spread = spread;
    settings.Speed = gun.BulletSpeed();
    settings.Position = Root ? Root->position() : position;
    gun.CreateMirroredProjectile(position, rotation, angularVelocity, settings);
    PlayFireSound();
}
