// kx_AIShooterReferences: the hub on a bot's root through which its behaviours reach one
// another (brain, health, network sync, weapon, animation, name label, navigation agent)
// and the cache of the bot's colliders (its bullets pass them).
#pragma once

#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace nav {
class NavMeshAgent;
}
namespace physics {
class Collider;
}
class kx_AIShooter;
class kx_AIShooterHealth;
class kx_AIShooterNetwork;
class kx_AIShooterWeapon;
class kx_AIAnimation;
class kx_BotNameLabel;

class kx_AIShooterReferences : public engine::Behaviour {
  public:
    engine::Handle<kx_AIShooter> aiShooter;
    engine::Handle<kx_AIShooterHealth> shooterHealth;
    engine::Handle<kx_AIShooterNetwork> shooterNetwork;
    engine::Handle<kx_AIShooterWeapon> shooterWeapon;
    engine::Handle<kx_AIAnimation> aiAnimation;
    engine::Handle<kx_BotNameLabel> namePlateDrawer;
    engine::Handle<nav::NavMeshAgent> Agent;
    std::vector<physics::Collider*> m_allColliders;  // the bot's own, destroyed with it
};
