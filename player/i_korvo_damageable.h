// What a damage source looks up on the collider it hit: players' hit boxes and bots' hit
// boxes implement it and take the record.
#pragma once

class DamageData;

class IKorvoDamageable {
  public:
    virtual ~IKorvoDamageable() = default;
    virtual void ReceiveDamage(DamageData damageData) = 0;
};
