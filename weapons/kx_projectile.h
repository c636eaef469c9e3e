// kx_Projectile: a thrown weapon's body (grenade, molotov, smoke) with a rigid body. It
// spins in flight and goes off on its timer or at its first impact, creating its explosion
// (a blast, a fire, a smoke cloud) and configuring it. The thrower's own colliders never set
// it off, on the thrower's client as on the mirrored copies.
#pragma once

#include <string>
#include <vector>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "weapons/bullet_data.h"
#include "weapons/weapon_enums.h"

namespace net {
class NetworkView;
}
namespace physics {
class Collider;
struct Collision;
}  // namespace physics

class kx_Projectile : public kx_Behaviour {
  public:
    ProjectileType m_Type = ProjectileType::Grenade;
    bool OnHit = false;
    int TimeToExploit = 10;
    int ID = 0;
    std::string mName;
    bool isNetwork = false;
    float speed = 75.0f;
    engine::Vector3 velocity;
    engine::Vector3 direction;
    float impactForce = 0.0f;
    bool AIFrom = false;
    int AIViewID = 0;
    Team AITeam = Team::All;
    std::string BotName;
    std::string explosion;  // template created at detonation
    float damage = 0.0f;
    // Scene data handed to the explosion: its reach and how long it stays.
    float explosionRadius = 10.0f;
    float explosionLifeTime = 3.0f;
    float spinTorque = 5.0f;
    int shotID = 0;  // the throw's record in the shot probe

    void SetUp(const BulletData& data);
    void AISetUp(int viewID, Team team, const std::string& botName);
    // The thrower's colliders: the projectile passes them.
    void IgnoreThrower(const std::vector<physics::Collider*>& colliders);

    bool exploded() const { return exploded_; }

    void OnFixedUpdate() override;
    void OnCollisionEnter(const physics::Collision& collision) override;

  private:
    void countDown();
    void detonate(engine::Vector3 position, engine::Quaternion rotation);
    void findThrower();
    bool isThrowers(const physics::Collider* collider) const;
    // The network view of the player who threw it; none offline or when nobody stood there.
    net::NetworkView* throwerView() const;
    engine::Handle<engine::Transform> thrower_;
    engine::Vector3 throwOrigin_;
    bool exploded_ = false;
};
