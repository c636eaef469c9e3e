// A first-person weapon as the player's third-person copy of it sees it: on the weapon's
// object, it lends the remote model its numbers and sounds and sets up mirrored bullets,
// throws and custom shots (which never deal damage).
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "player/i_first_person_gun.h"
#include "weapons/bullet_data.h"

class kx_Gun;

class kx_FirstPersonGunLink : public engine::Behaviour, public IFirstPersonGun {
  public:
    engine::Handle<kx_Gun> gun;

    int GunID() const override;
    const std::string& BulletName() const override;
    float BulletSpeed() const override;
    engine::Vector2 SpreadMinMax() const override;
    engine::AudioClipRef FireSound() const override;
    bool HasWeaponModel() const override;
    void SetUpMirroredBullet(engine::GameObject& bullet,
                             const MirroredShotSettings& settings) override;
    engine::GameObject* CreateMirroredProjectile(engine::Vector3 position,
                                                 engine::Quaternion rotation,
                                                 engine::Vector3 angularVelocity,
                                                 const MirroredShotSettings& settings) override;
    void FireCustomLogic(const net::NetTable& data) override;

  private:
    BulletData mirrored(const MirroredShotSettings& settings) const;
};
