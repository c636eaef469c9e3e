// kx_Bullet: a pooled, simulated bullet. It flies a few hundred units per second along its
// spread direction, casts one ray per frame over the distance it covered, and on a hit
// hands the damage record to what it hit (player hit boxes, bots, damageable props) or
// leaves a decal chosen by the surface's tag. Mirrored bullets (isNetwork) only show.
#pragma once

#include <string>
#include <vector>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics_types.h"
#include "weapons/bullet_data.h"

namespace engine {
class TrailRenderer;
}
namespace physics {
class Collider;
}

class kx_Bullet : public kx_Behaviour {
  public:
    static constexpr float kLifeTime = 3.0f;  // seconds before an unused bullet returns

    bool checkDamageables = false;
    physics::LayerMask HittableLayers = physics::LayerMask::defaultRaycast();
    engine::Handle<engine::TrailRenderer> Trail;
    std::string AIFrom;  // the bot that fired, empty for players
    int ActorViewID = 0;
    Team AITeam = Team::All;
    engine::Vector3 dir;
    physics::RaycastHit hit;
    float distanceSinceLastCheck = 0.0f;
    float totalTraveledDistance = 0.0f;
    BulletData bulletData;
    engine::Vector3 velocity;
    engine::Vector3 newPos;
    engine::Vector3 oldPos;
    bool hasHit = false;
    engine::Vector3 direction;
    float bulletRange = 0.0f;

    // Called right after the bullet is taken from the pool.
    void SetUp(const BulletData& info);
    // Marks a bot's bullet (after SetUp).
    void AISetUp(const std::string& AIname, int viewID, Team aiTeam);
    void ResetBullet();
    // The colliders this bullet passes through (its shooter's own body).
    void IgnoreColliders(const std::vector<physics::Collider*>& own) { ignore_ = own; }

    // Returns false when the bullet flies on.
    bool OnHit(const physics::RaycastHit& hit);
    void Disable();

    // The shot record of this bullet in the world's shot probe (0: not recorded).
    int shotID = 0;

    bool inFlight() const { return inFlight_; }

    void OnUpdate() override;
    void OnDisable() override;

  private:
    void placeEffect(const char* pool, const physics::RaycastHit& at, bool alongNormal);
    void damagePlayerHitBox(const physics::RaycastHit& at);
    void damageBot(const physics::RaycastHit& at);
    void damagePlayerBody(const physics::RaycastHit& at);
    void damageProp(const physics::RaycastHit& at);
    void blood(const physics::RaycastHit& at);
    void resolve(bool didHit, const std::string& victim, int damage);
    std::vector<physics::Collider*> ignore_;
    bool resolved_ = false;
    bool inFlight_ = false;
    double lifeEnds_ = 0.0;
};
