// Weapon damage handed to its targets: the damage model's record built from the weapon's,
// and given to a hit box, a player's health, a bot or a damageable prop.
#include "weapons/kx_weapon_damage.h"

#include <cmath>

#include "core/kx_nexo_network.h"
#include "core/kx_object_pooling.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "player/body_hit_box.h"
#include "player/damage_data.h"
#include "player/i_korvo_damageable.h"
#include "player/kx_body_part.h"
#include "player/kx_damage_area.h"
#include "player/kx_player_health_manager.h"
#include "weapons/bullet_data.h"
#include "weapons/i_bot_damageable.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_shot_probe.h"
#include "weapons/kx_weapon_match.h"

namespace {

// Turns a hit into damage on whatever was struck and tells the caller how much to report.
// FromBullet makes a record from a bullet, while Melee fills its own or calls the body part or bot
// directly; the receiver is a component looked up on the target or, for players and bots, also
// above it. Records pass through toDamageData, which copies the actor by value, so the receiver
// gets no pointer into the shooter's data. A result of zero means no receiver or no damage, and
// Melee logs it as a miss.
DamageData toDamageData(const kx_HitRecord& r) {
    DamageData d;
    d.Damage = r.Damage;
    d.From = r.From;
    d.Cause = r.Cause;
    d.Direction = r.Direction;
    d.GunID = r.GunID;
    d.ActorViewID = r.ActorViewID;
    if (r.KorvoActor) d.KorvoActor = *r.KorvoActor;
    if (r.withLocalActor)
        if (const net::Player* local = kx_NexoNetwork::LocalPlayer())
            d.Actor = net::PlayerRef{local->actorNumber};
    return d;
}

// Uses the topmost object's name, so a hit on a limb is logged under the whole character.
const std::string& rootName(engine::GameObject& target) {
    return target.transform().root().gameObject().name();
}

}  // namespace

kx_HitRecord kx_WeaponDamage::FromBullet(const BulletData& data) {
    kx_HitRecord r;
    // The cast drops the fraction: 24.9 becomes 24.
    r.Damage = static_cast<int>(data.Damage);
    r.Direction = data.Position;
    // Points into the bullet's data, so the record must not outlive it.
    r.KorvoActor = data.KorvoActor ? &*data.KorvoActor : nullptr;
    r.ActorViewID = data.ActorViewID;
    r.GunID = data.WeaponID;
    if (data.KorvoActor) r.From = data.KorvoActor->Name;
    return r;
}

// The part receives the unscaled damage; the multiplier goes only into the returned number. With
// damage 25 and a multiplier of 1.5 the result is 37, from 37.5 rounded down. A part without a hit
// box counts as 1, and a target without a part is tried as a plain damageable.
int kx_WeaponDamage::ToHitBox(engine::GameObject& target, const kx_HitRecord& record) {
    if (auto* part = target.GetComponent<kx_BodyPart>()) {
        const BodyHitBox* box = part->HitBox();
        const float multiplier = box ? box->DamageMultiplier : 1.0f;
        part->ReceiveDamage(toDamageData(record));
        return static_cast<int>(std::floor(multiplier * static_cast<float>(record.Damage)));
    }
    return ToDamageable(target, record);
}

// Looks on the target first and then up its parents, so a child collider still reaches the player.
// The result is the damage asked for, not what the health actually lost.
int kx_WeaponDamage::ToPlayerHealth(engine::GameObject& target, const kx_HitRecord& record) {
    kx_PlayerHealthManager* health = target.GetComponent<kx_PlayerHealthManager>();
    if (!health) health = target.GetComponentInParent<kx_PlayerHealthManager>();
    if (!health) return 0;
    health->GetDamage(toDamageData(record));
    return record.Damage;
}

int kx_WeaponDamage::ToBot(engine::GameObject& target, int damage, const std::string& weaponName,
                           engine::Vector3 direction, int viewID, bool fromBot, Team team) {
    IBotDamageable* bot = target.GetComponent<IBotDamageable>();
    if (!bot) bot = target.GetComponentInParent<IBotDamageable>();
    if (!bot) return 0;
    bot->DoDamage(damage, weaponName, direction, viewID, fromBot, team);
    return damage;
}

// Looks on the target alone, so a prop's collider must sit on the same object as its damageable
// component.
int kx_WeaponDamage::ToDamageable(engine::GameObject& target, const kx_HitRecord& record) {
    IKorvoDamageable* damageable = target.GetComponent<IKorvoDamageable>();
    if (!damageable) return 0;
    damageable->ReceiveDamage(toDamageData(record));
    return record.Damage;
}

// The part's own link to the health is preferred; if it is unset the parents are searched, and
// Team::None means no player was found.
Team kx_WeaponDamage::PlayerTeamOf(engine::GameObject& target) {
    if (auto* part = target.GetComponent<kx_BodyPart>())
        if (kx_PlayerHealthManager* health = part->HealtScript.get()) return health->thisPlayerTeam;
    if (auto* health = target.GetComponentInParent<kx_PlayerHealthManager>())
        return health->thisPlayerTeam;
    return Team::None;
}

// The molotov's fire burns in the name of its thrower; a fire without a damage area only shows.
void kx_WeaponDamage::ConfigureFireArea(engine::GameObject& area, const std::string& from,
                                        const KorvoPlayer* thrower, bool isNetwork) {
    auto* burning = area.GetComponent<kx_DamageArea>();
    if (!burning) return;
    burning->SetInfo(from, isNetwork);
    // A null thrower leaves the area's actor as it is, and the name given above still applies.
    if (thrower && burning->cacheInformation) burning->cacheInformation->KorvoActor = *thrower;
}

// Resolves one swing and records exactly one hit or miss for the shot number. The collider's tag
// picks the route, and the component lookup then decides whether damage lands.
void kx_WeaponDamage::Melee(kx_Gun& gun, const physics::RaycastHit& hit, int shot) {
    kx_ShotProbe& probe = kx_ShotProbe::Of(gun.world());
    if (!hit.collider) {
        probe.RecordMiss(shot, hit.distance);
        return;
    }
    engine::GameObject& target = hit.collider->gameObject();
    const kx_GunInfo& info = gun.Info();
    const engine::Vector3 from = gun.transform().position();
    const std::string local = kx_WeaponMatch::LocalNickName();
    int dealt = 0;
    if (hit.collider->CompareTag("BodyPart")) {
        // A collider with the tag but no part leaves dealt at zero and ends as a miss.
        if (auto* part = target.GetComponent<kx_BodyPart>()) {
            const BodyHitBox* box = part->HitBox();
            part->GetDamage(static_cast<float>(info.Damage), local, DamageCause::Player, from,
                            gun.GunID);
            // Worked out here with the same rounding as ToHitBox, because the call above is not
            // used for a result.
            dealt = static_cast<int>(
                std::floor((box ? box->DamageMultiplier : 1.0f) * static_cast<float>(info.Damage)));
        }
    } else if (hit.collider->CompareTag("AI")) {
        dealt = ToBot(target, info.Damage, info.Name, from, gun.BulletSettings.ActorViewID, false,
                      kx_WeaponMatch::LocalTeam());
        // The effect depends on the tag alone and is skipped when there is no pool. The surface
        // normal serves as its up direction.
        if (kx_ObjectPooling* pool = kx_ObjectPooling::Instance())
            pool->Instantiate(
                "blood", hit.point,
                engine::Quaternion::LookRotation(engine::Vector3::forward(), hit.normal));
    } else {
        kx_HitRecord record;
        record.Damage = info.Damage;
        record.Direction = from;
        // The pointer into the gun's settings is only needed until ToDamageable has copied the
        // actor.
        record.KorvoActor =
            gun.BulletSettings.KorvoActor ? &*gun.BulletSettings.KorvoActor : nullptr;
        record.ActorViewID = gun.BulletSettings.ActorViewID;
        record.GunID = gun.GunID;
        record.From = local;
        record.Cause = DamageCause::Player;
        dealt = ToDamageable(target, record);
    }
    // Rounding can decide this: damage 1 with a multiplier of 0.5 floors to 0 and is logged as a
    // miss, though the part was called.
    if (dealt > 0)
        probe.RecordHit(shot, rootName(target), hit.distance, dealt);
    else
        probe.RecordMiss(shot, hit.distance);
}
