// Where weapons hand damage to what they hit: player hit boxes and bodies, bots, and any
// damageable prop. Every weapon path (bullets, melee, explosions) builds its record here,
// so the damage model's types appear in this one place.
#pragma once

#include <string>

#include "core/enums.h"
#include "platform/engine/math.h"
#include "platform/physics/physics_types.h"

namespace engine {
class GameObject;
}
class BulletData;
class kx_Bullet;
class kx_Gun;
class KorvoPlayer;

// The damage a weapon deals, before it becomes the damage model's record.
struct kx_HitRecord {
    int Damage = 0;
    std::string From;
    DamageCause Cause = DamageCause::Player;
    engine::Vector3 Direction;
    int GunID = 0;
    int ActorViewID = 0;
    const KorvoPlayer* KorvoActor = nullptr;
    bool withLocalActor = false;  // the record names the local player's handle as attacker
};

namespace kx_WeaponDamage {

// A melee strike's hit: player hit boxes, bots and damageable props take the weapon's
// damage; `shot` is the strike's record in the shot probe.
void Melee(kx_Gun& gun, const physics::RaycastHit& hit, int shot);

// The record a bullet's hit builds from its data.
kx_HitRecord FromBullet(const BulletData& data);

// A player's hit box (tag "BodyPart"): the hit box scales the damage and marks head shots.
// Returns the damage handed over (0 when the collider takes nothing).
int ToHitBox(engine::GameObject& target, const kx_HitRecord& record);
// A player's movement collider hit by a bot (tag "Player"): the health itself.
int ToPlayerHealth(engine::GameObject& target, const kx_HitRecord& record);
// A bot's hit box or health (tag "AI").
int ToBot(engine::GameObject& target, int damage, const std::string& weaponName,
          engine::Vector3 direction, int viewID, bool fromBot, Team team);
// Any other object that can take damage.
int ToDamageable(engine::GameObject& target, const kx_HitRecord& record);
// A molotov's fire: who lit it, by name and record (its burns are credited to them on every
// copy), and whether this copy is a mirror; none keeps the local player as the attacker.
void ConfigureFireArea(engine::GameObject& area, const std::string& from,
                       const KorvoPlayer* thrower, bool isNetwork);
// The team of the player a hit box or body belongs to; None when unknown.
Team PlayerTeamOf(engine::GameObject& target);

}  // namespace kx_WeaponDamage
