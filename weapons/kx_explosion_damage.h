// kx_ExplosionDamage: a blast where a projectile or rocket went off. On the thrower's client
// it hurts every player and bot it can see within its radius, by linear falloff with
// distance, sparing the thrower's team mates in team modes and the thrower himself unless
// the game allows self damage; mirrored blasts only show. It shakes the local player's
// camera when in reach and is gone after half its lifetime.
#pragma once

#include <string>
#include <vector>

#include "core/enums.h"
#include "core/event_records.h"
#include "core/kx_nexo_helper.h"
#include "platform/engine/math.h"
#include "platform/physics/physics_types.h"
#include "weapons/weapon_enums.h"

class BulletData;
namespace physics {
class Collider;
}

class kx_ExplosionDamage : public kx_NexoHelper {
  public:
    ExplosionType explosionType = ExplosionType::Normal;
    float explosionDamage = 50.0f;
    float explosionRadius = 50.0f;
    float DisappearIn = 3.0f;
    ShakerPresent shakerPresent;
    std::string shakerKey = "explosion";
    int WeaponID = 0;
    bool isNetwork = false;
    bool isFromBot = false;
    int ActorViewID = 0;
    std::string WeaponName;
    std::string BotName;
    Team AITeam = Team::All;
    physics::RaycastHit hitInfo;
    int shotID = 0;  // the throw's record in the shot probe (0: none)

    void SetUp(const BulletData& data, int actorViewID);
    void AISetUp(int viewID, Team team, const std::string& botName);

    // The damage at distance d: linear from full at the centre to none at the radius.
    static int Falloff(float explosionDamage, float explosionRadius, float d);

    bool detonated() const { return detonated_; }
    // Hurts what the blast reaches (done once when it appears, unless it only mirrors).
    void ApplyDamage();

    void Start() override;

  private:
    void damagePlayers(const std::string& from);
    void damageOthers(const std::string& from);
    bool sees(engine::Vector3 target, const engine::GameObject& root, float lift);
    engine::GameObject* playerObjectOf(const net::Player& player) const;
    void noteHit(const std::string& victim, float d, int dealt);
    bool detonated_ = false;
    bool hitSomeone_ = false;
    std::vector<physics::Collider*> overlaps_;
    std::vector<const engine::GameObject*> botsHit_;  // each bot once, by its root
};
