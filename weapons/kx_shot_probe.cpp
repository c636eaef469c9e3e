// Shot records in a fixed ring: recording a shot allocates nothing once the shooter's name
// fits the slot it reuses.
#include "weapons/kx_shot_probe.h"

#include <algorithm>

#include "platform/engine/world.h"
#include "weapons/bullet_data.h"

// Keeps shots and single hits in two fixed rings. RecordShot hands out a rising id, and RecordHit
// or RecordMiss brings it back with the outcome; slot turns the id into its record, or null once a
// later shot has taken the place. The totals are counted apart from the rings.
kx_ShotProbe& kx_ShotProbe::Of(engine::World& world) { return world.service<kx_ShotProbe>(); }

kx_ShotRecord* kx_ShotProbe::slot(int shot) {
    // With 1024 places, shot 1 is still found while nextId_ is 1025; shot 1025 then takes its
    // place, the difference becomes 1025 and shot 1 is refused.
    if (shot <= 0 || shot >= nextId_ || nextId_ - shot > static_cast<int>(kCapacity))
        return nullptr;
    kx_ShotRecord& r = ring_[static_cast<std::size_t>(shot) % kCapacity];
    // After clear the stored ids are 0, so an earlier number still in range finds nothing.
    return r.id == shot ? &r : nullptr;
}

const kx_ShotRecord* kx_ShotProbe::find(int shot) const {
    return const_cast<kx_ShotProbe*>(this)->slot(shot);
}

int kx_ShotProbe::RecordShot(const BulletData& data, engine::Vector3 origin) {
    const int id = nextId_++;
    kx_ShotRecord& r = ring_[static_cast<std::size_t>(id) % kCapacity];
    r.id = id;
    engine::World* w = engine::World::current();
    r.time = w ? w->time().time : 0.0;
    if (data.KorvoActor)
        r.shooter = data.KorvoActor->Name;
    else
        r.shooter.clear();
    r.shooterViewID = data.ActorViewID;
    r.gunID = data.WeaponID;
    r.origin = origin;
    r.resolved = false;
    r.hit = false;
    r.victim.clear();
    r.distance = 0.0f;
    r.damage = 0;
    ++shots_;
    return id;
}

void kx_ShotProbe::RecordHit(int shot, const std::string& victim, float distance, int damage) {
    kx_ShotRecord* r = slot(shot);
    if (!r) return;
    r->resolved = true;
    r->hit = true;
    r->victim = victim;
    r->distance = distance;
    // Damage adds up over the targets, while victim and distance hold the latest: hits of 40 and
    // 25 leave 65.
    r->damage += damage;
    kx_ProbeHit& h = hitRing_[hitCount_++ % kCapacity];
    h.shot = shot;
    h.victim = victim;
    h.distance = distance;
    h.damage = damage;
    ++hits_;
    damage_ += damage;
    // Called for each hit, so a blast reaching three targets is heard three times.
    if (onResolved) onResolved(*r);
}

void kx_ShotProbe::RecordMiss(int shot, float distance) {
    kx_ShotRecord* r = slot(shot);
    if (!r || r->resolved) return;
    r->resolved = true;
    r->distance = distance;
    if (onResolved) onResolved(*r);
}

std::vector<kx_ShotRecord> kx_ShotProbe::records() const {
    std::vector<kx_ShotRecord> out;
    const int first = std::max(1, nextId_ - static_cast<int>(kCapacity));
    for (int id = first; id < nextId_; ++id)
        out.push_back(ring_[static_cast<std::size_t>(id) % kCapacity]);
    return out;
}

std::vector<kx_ProbeHit> kx_ShotProbe::hitsOf(int shot) const {
    std::vector<kx_ProbeHit> out;
    const std::size_t first = hitCount_ > kCapacity ? hitCount_ - kCapacity : 0;
    for (std::size_t i = first; i < hitCount_; ++i)
        if (hitRing_[i % kCapacity].shot == shot) out.push_back(hitRing_[i % kCapacity]);
    return out;
}

// nextId_ is left as it is, so a shot still in flight is not mistaken for a later one.
void kx_ShotProbe::clear() {
    hitCount_ = 0;
    mirroredHits_ = 0;
    for (kx_ShotRecord& r : ring_) r.id = 0;
    shots_ = hits_ = damage_ = recycled_ = 0;
}
