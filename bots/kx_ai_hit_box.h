// kx_AIHitBox: one collider of a bot's body. Bullets hand it the damage record, explosions
// and melee the damage with the attacker's view; a head box always deals 100. It passes the
// hit to the bot's health with its own index (the ragdoll is pushed where it was hit).
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "player/i_korvo_damageable.h"
#include "weapons/i_bot_damageable.h"

namespace physics {
class Collider;
}
class kx_AIShooterHealth;

class kx_AIHitBox : public engine::Behaviour, public IKorvoDamageable, public IBotDamageable {
  public:
    static constexpr int kHeadDamage = 100;

    engine::Handle<kx_AIShooterHealth> AI;
    physics::Collider* m_Collider = nullptr;
    bool isHead = false;
    int ID = 0;  // index in the animation's hit box list

    void ReceiveDamage(DamageData damageData) override;
    void DoDamage(int damage, const std::string& weaponName, engine::Vector3 direction, int viewID,
                  bool fromBot, Team team) override;
};
