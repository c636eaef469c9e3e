// Hit box damage: multiplier, floor and the head flag, then the player's health.
#include "player/kx_body_part.h"

#include <cmath>

#include "player/body_hit_box.h"
#include "player/damage_data.h"
#include "player/kx_body_part_manager.h"
#include "player/kx_player_health_manager.h"

// Applies a hit box's multiplier to incoming damage and passes the record to the player's health.
// ReceiveDamage takes a finished record, GetDamage builds one from loose values, and both find
// their box through HitBox. Without a box the multiplier is 1 and the hit is no head shot; without
// a health component the damage is dropped.
const BodyHitBox* kx_BodyPart::HitBox() const {
    kx_BodyPartManager* manager = BodyManager.get();
    if (!manager || HitBoxIdentifier < 0 ||
        HitBoxIdentifier >= static_cast<int>(manager->HitBoxs.size()))
        return nullptr;
    // Points into the vector, so it is valid only until HitBoxs changes.
    return &manager->HitBoxs[static_cast<std::size_t>(HitBoxIdentifier)];
}

void kx_BodyPart::forward(DamageData& damageData) const {
    const BodyHitBox* box = HitBox();
    const float multiplier = box ? box->DamageMultiplier : 1.0f;
    // Rounds down: 25 at a multiplier of 0.5 gives 12.
    damageData.Damage =
        static_cast<int>(std::floor(multiplier * static_cast<float>(damageData.Damage)));
    damageData.isHeadShot = box && box->Bone == physics::HumanBone::Head;
    if (kx_PlayerHealthManager* health = HealtScript.get()) health->GetDamage(damageData);
}

// Works on its own copy, so scaling leaves the caller's record unchanged.
void kx_BodyPart::ReceiveDamage(DamageData damageData) { forward(damageData); }

void kx_BodyPart::GetDamage(float damage, const std::string& from, DamageCause cause,
                            engine::Vector3 direction, int gunID) {
    DamageData e;
    const BodyHitBox* box = HitBox();
    const float multiplier = box ? box->DamageMultiplier : 1.0f;
    // The fraction survives until after scaling: 2.5 at 10 gives 25, not 20.
    e.Damage = static_cast<int>(std::floor(multiplier * damage));
    e.isHeadShot = box && box->Bone == physics::HumanBone::Head;
    e.Direction = direction;
    e.Cause = cause;
    e.GunID = gunID;
    e.From = from;
    if (kx_PlayerHealthManager* health = HealtScript.get()) health->GetDamage(e);
}
