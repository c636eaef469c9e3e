// kx_Bullet's damage paths: a player's hit box, a bot, a player's body hit by a bot's
// bullet, and damageable props. Only the shooter's own bullet deals damage; a mirrored one
// shows blood at most.
#include "core/kx_game_data.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/physics/collider.h"
#include "weapons/kx_bullet.h"
#include "weapons/kx_weapon_damage.h"
#include "weapons/kx_weapon_match.h"

namespace {
// The collider that was hit may sit deep in a body's hierarchy. The root's name identifies the
// victim in shot records and is what damageBot compares with the shooter's name.
const std::string& rootName(engine::GameObject& target) {
    return target.transform().root().gameObject().name();
}
}  // namespace

// The team test here concerns bots' bullets alone; a player's bullet is passed on to ToHitBox
// whatever the team. Mirrored bullets skip the damage and go straight to the blood.
void kx_Bullet::damagePlayerHitBox(const physics::RaycastHit& at) {
    engine::GameObject& target = at.collider->gameObject();
    if (!bulletData.isNetwork) {
        // A bot's stray bullet never hurts its own team, whoever's client it flies on.
        const bool teamMate = !AIFrom.empty() && kx_WeaponMatch::IsTeamMode() &&
                              kx_WeaponDamage::PlayerTeamOf(target) == AITeam;
        if (!teamMate) {
            kx_HitRecord record = kx_WeaponDamage::FromBullet(bulletData);
            // A bullet without a known shooter counts as a player's.
            record.Cause = bulletData.KorvoActor && !bulletData.KorvoActor->isRealPlayer
                               ? DamageCause::Bot
                               : DamageCause::Player;
            const int dealt = kx_WeaponDamage::ToHitBox(target, record);
            // The hit must be booked before Disable() below, which would otherwise close the shot
            // as a miss. A result of 0 is left for it to close that way.
            if (dealt > 0) resolve(true, rootName(target), dealt);
        }
    }
    blood(at);
    AIFrom.clear();
    Disable();
}

// Needs to know the shooter, both to name the cause and to keep a bot from hurting itself. Without
// one it warns and returns early with no blood, and OnHit still retires the bullet.
void kx_Bullet::damageBot(const physics::RaycastHit& at) {
    engine::GameObject& target = at.collider->gameObject();
    if (!bulletData.isNetwork) {
        if (!bulletData.KorvoActor) {
            engine::Log::Warning(gameObject().name() + " " +
                                 engine::Format("Korvo actor has not been assigned, bullet "
                                                "creatorID {0}",
                                                ActorViewID));
            return;
        }
        // A bot does not hurt itself.
        if (rootName(target) != bulletData.KorvoActor->Name) {
            kx_HitRecord record = kx_WeaponDamage::FromBullet(bulletData);
            record.Cause =
                bulletData.KorvoActor->isRealPlayer ? DamageCause::Player : DamageCause::Bot;
            const int dealt = kx_WeaponDamage::ToDamageable(target, record);
            if (dealt > 0) resolve(true, rootName(target), dealt);
        }
    }
    blood(at);
    AIFrom.clear();
    Disable();
}

// The body collider counts for bots' bullets only. A player's bullet that meets it ends there
// without damage, as players hurt each other through the hit boxes. In team modes a bot's bullet
// also spares its own team.
void kx_Bullet::damagePlayerBody(const physics::RaycastHit& at) {
    engine::GameObject& target = at.collider->gameObject();
    if (!bulletData.isNetwork && !AIFrom.empty()) {
        const bool teamMate =
            kx_WeaponMatch::IsTeamMode() && kx_WeaponDamage::PlayerTeamOf(target) == AITeam;
        if (!teamMate) {
            kx_HitRecord record = kx_WeaponDamage::FromBullet(bulletData);
            record.KorvoActor = nullptr;
            record.Cause = DamageCause::Bot;
            const int dealt = kx_WeaponDamage::ToPlayerHealth(target, record);
            if (dealt > 0) resolve(true, rootName(target), dealt);
        }
    }
    AIFrom.clear();
    Disable();
}

// Does not disable the bullet itself: OnHit does that after this returns, and books a miss if
// nothing was dealt.
void kx_Bullet::damageProp(const physics::RaycastHit& at) {
    if (bulletData.isNetwork) return;
    engine::GameObject& target = at.collider->gameObject();
    kx_HitRecord record = kx_WeaponDamage::FromBullet(bulletData);
    record.Cause = DamageCause::Player;
    const int dealt = kx_WeaponDamage::ToDamageable(target, record);
    if (dealt > 0) resolve(true, rootName(target), dealt);
}
