// The behaviour on each hit box collider of a player body: scales the damage by its box's
// multiplier, marks head hits and hands the record to the player's health.
#pragma once

#include <string>

#include "core/enums.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "player/i_korvo_damageable.h"

class kx_PlayerHealthManager;
class kx_BodyPartManager;
struct BodyHitBox;

class kx_BodyPart : public engine::Behaviour, public IKorvoDamageable {
  public:
    int HitBoxIdentifier = 0;  // index into the manager's HitBoxs
    engine::Handle<kx_PlayerHealthManager> HealtScript;
    engine::Handle<kx_BodyPartManager> BodyManager;

    // BodyManager.HitBoxs[HitBoxIdentifier]; none without a manager or past its list.
    const BodyHitBox* HitBox() const;

    void ReceiveDamage(DamageData damageData) override;
    void GetDamage(float damage, const std::string& from, DamageCause cause,
                   engine::Vector3 direction, int gunID);

  private:
    void forward(DamageData& damageData) const;
};
