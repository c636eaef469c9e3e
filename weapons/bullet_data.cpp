// A bullet's data from a damage record.
#include "weapons/bullet_data.h"

#include "player/damage_data.h"

BulletData::BulletData(const DamageData& damage)
    : Damage(static_cast<float>(damage.Damage)),
      Position(damage.Direction),
      WeaponID(damage.GunID),
      ActorViewID(damage.ActorViewID),
      KorvoActor(damage.KorvoActor) {}
