// The world's record of what its weapons did, for korvo-sim and the balance lab: every shot
// released by this client's own weapons (shooter, weapon, origin) and how it ended (hit with
// victim, distance and damage, or miss). Mirrored shots are not recorded: they deal nothing.
// Bounded: the oldest records give way; the totals keep counting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace engine {
class World;
}
class BulletData;

struct kx_ShotRecord {
    int id = 0;
    double time = 0.0;
    std::string shooter;  // the shooter's actor name ("" when the match knows none)
    int shooterViewID = 0;
    int gunID = 0;
    engine::Vector3 origin;
    bool resolved = false;  // hit or missed
    bool hit = false;
    std::string victim;
    float distance = 0.0f;
    int damage = 0;
};

// One target a shot reached (a blast reaches several).
struct kx_ProbeHit {
    int shot = 0;
    std::string victim;
    float distance = 0.0f;
    int damage = 0;
};

class kx_ShotProbe {
  public:
    static constexpr std::size_t kCapacity = 1024;

    static kx_ShotProbe& Of(engine::World& world);

    // A shot leaves; returns its id for the outcome.
    int RecordShot(const BulletData& data, engine::Vector3 origin);
    void RecordHit(int shot, const std::string& victim, float distance, int damage);
    void RecordMiss(int shot, float distance);

    // The kept records, oldest first.
    std::vector<kx_ShotRecord> records() const;
    const kx_ShotRecord* find(int shot) const;
    std::int64_t shots() const { return shots_; }
    std::int64_t hits() const { return hits_; }
    std::int64_t damageDealt() const { return damage_; }
    // Every target reached, oldest first (the last kCapacity).
    std::vector<kx_ProbeHit> hitsOf(int shot) const;
    // Mirrored bullets (another client's shots shown here) that struck a player or a bot:
    // they hand over no damage.
    std::int64_t mirroredHits() const { return mirroredHits_; }
    void RecordMirroredHit() { ++mirroredHits_; }
    // Bullets the pool handed out again while they were still flying (the pool was small).
    std::int64_t recycledInFlight() const { return recycled_; }
    void RecordRecycle() { ++recycled_; }
    void clear();

    // Heard whenever a shot is resolved (korvo-sim prints hits as they happen).
    std::function<void(const kx_ShotRecord&)> onResolved;

  private:
    kx_ShotRecord* slot(int shot);
    std::vector<kx_ShotRecord> ring_ = std::vector<kx_ShotRecord>(kCapacity);
    std::vector<kx_ProbeHit> hitRing_ = std::vector<kx_ProbeHit>(kCapacity);
    std::size_t hitCount_ = 0;
    std::int64_t mirroredHits_ = 0;
    int nextId_ = 1;
    std::int64_t shots_ = 0, hits_ = 0, damage_ = 0, recycled_ = 0;
};
