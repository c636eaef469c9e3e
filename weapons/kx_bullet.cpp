// kx_Bullet: set-up from the pool, flight with one ray per frame, and what a hit does by the
// hit collider's tag. The damage paths themselves sit in kx_bullet_damage.cpp.
#include "weapons/kx_bullet.h"

#include <algorithm>

#include "core/kx_game_data.h"
#include "core/kx_object_pooling.h"
#include "platform/engine/game_object.h"
#include "platform/engine/particles.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "weapons/kx_shot_probe.h"
#include "weapons/kx_weapon_match.h"

using engine::Quaternion;
using engine::Vector3;

// Position and rotation must be set before this call, since the start point, heading and spread
// are read from the transform. The shot id, the bot's identity and the ignored colliders are wiped
// here, so whoever fires sets them afterwards.
void kx_Bullet::SetUp(const BulletData& info) {
    // The pool hands out its oldest copy even while it still flies: the new flight starts
    // its own life, the earlier one's end no longer counts.
    if (inFlight_) kx_ShotProbe::Of(world()).RecordRecycle();
    // A recycled bullet whose shot is still open is booked as a miss. This has to come before
    // shotID, bulletData and newPos are overwritten, because resolve() reads all three.
    if (!resolved_ && shotID != 0) resolve(false, {}, 0);
    inFlight_ = true;
    hasHit = false;
    resolved_ = false;
    shotID = 0;
    AIFrom.clear();
    AITeam = Team::All;
    ignore_.clear();
    ActorViewID = kx_WeaponMatch::Get().LocalViewID();
    bulletData = info;
    // The spread is a sideways speed, not an angle, because dir is added to the velocity. With
    // MaxSpread 2 and Spread 0.5 each axis drifts by at most 1 unit per second, so a faster bullet
    // strays less over the same distance.
    const float r1 = engine::Random::Range(-info.MaxSpread, info.MaxSpread);
    const float r2 = engine::Random::Range(-info.MaxSpread, info.MaxSpread);
    dir = transform().TransformDirection({r1 * info.Spread, r2 * info.Spread, 1.0f});
    bulletRange = info.Range;
    newPos = oldPos = transform().position();
    direction = transform().forward();
    velocity = direction * info.Speed;
    totalTraveledDistance = 0.0f;
    distanceSinceLastCheck = 0.0f;
    if (Trail) {
        const kx_GameData* data = kx_GameData::Instance();
        if (!data || !data->BulletTracer) engine::Destroy(Trail.get());
    }
    lifeEnds_ = engine::Time::timeAsDouble() + kLifeTime;
}

// Has to follow SetUp, which resets these three fields to the local player's values. A non-empty
// AIFrom is what the damage paths take as the mark of a bot's bullet.
void kx_Bullet::AISetUp(const std::string& AIname, int viewID, Team aiTeam) {
    AIFrom = AIname;
    ActorViewID = viewID;
    AITeam = aiTeam;
}

void kx_Bullet::ResetBullet() {
    hasHit = false;
    AIFrom.clear();
}

// Each frame moves newPos ahead and casts from oldPos to it, so a fast bullet cannot skip a thin
// wall: at 300 units per second and 60 frames per second one step is 5 units long. The transform
// moves last, once the step proved free or the hit let the bullet fly on.
void kx_Bullet::OnUpdate() {
    if (hasHit) return;
    // The life timer is read here rather than scheduled: a bullet is stepped every frame
    // anyway, and hundreds of pending timers would make every shot search them.
    if (engine::Time::timeAsDouble() >= lifeEnds_) {
        Disable();
        return;
    }
    const float dt = engine::Time::deltaTime();
    newPos += (velocity + dir) * dt;
    const Vector3 step = newPos - oldPos;
    const float d = step.magnitude();
    distanceSinceLastCheck = d;
    totalTraveledDistance += d;
    // A frame without elapsed time gives a step of length zero, which has no direction to cast
    // along.
    if (d > 0.0f &&
        physics::Physics::RaycastIgnoring(oldPos, step, hit, d, HittableLayers,
                                          physics::QueryTriggerInteraction::Ignore, ignore_)) {
        // If a 5-unit step hits after 2 units, the total has already grown by 5 and gives back 3.
        // When OnHit lets the bullet fly on, it resumes next frame from this contact point.
        newPos = hit.point;
        // Only the part of this step up to the hit counts as travelled.
        totalTraveledDistance -= d - hit.distance;
        if (OnHit(hit)) {
            hasHit = true;
            Disable();
            return;
        }
    }
    // The range is tested after the ray, so a target met during the step that crosses the limit is
    // still hit. The overshoot is at most one step.
    if (bulletRange > 0.0f && totalTraveledDistance > bulletRange) {
        Disable();
        return;
    }
    transform().setPosition(newPos);
    oldPos = newPos;
}

// May run twice for one hit, from OnHit and again from OnUpdate. The resolved_ flag and the
// activeSelf test make the second call do nothing.
void kx_Bullet::Disable() {
    inFlight_ = false;
    if (!resolved_ && shotID != 0) resolve(false, {}, 0);
    if (gameObject().activeSelf()) gameObject().SetActive(false);
}

// Also covers a bullet switched off from outside without Disable(), so that its shot still gets a
// result.
void kx_Bullet::OnDisable() {
    inFlight_ = false;
    if (!resolved_ && shotID != 0) resolve(false, {}, 0);
    kx_Behaviour::OnDisable();
}

// The flag goes up first, and callers that book a miss check it, so a shot already booked as a hit
// is not booked as a miss too. The distance runs from the shot's origin to the hit point, or to
// the last position reached on a miss.
void kx_Bullet::resolve(bool didHit, const std::string& victim, int damage) {
    resolved_ = true;
    kx_ShotProbe& probe = kx_ShotProbe::Of(world());
    const float distance = Vector3::Distance(bulletData.Position, didHit ? hit.point : newPos);
    if (didHit)
        probe.RecordHit(shotID, victim, distance, damage);
    else
        probe.RecordMiss(shotID, distance);
}

void kx_Bullet::placeEffect(const char* pool, const physics::RaycastHit& at, bool alongNormal) {
    kx_ObjectPooling* pooling = kx_ObjectPooling::Instance();
    if (!pooling || !at.collider) return;
    // A decal faces out along the surface normal, while blood takes the normal as its up
    // direction. Parenting to the collider makes the effect follow a moving target.
    const Quaternion rotation = alongNormal
                                    ? Quaternion::LookRotation(at.normal)
                                    : Quaternion::LookRotation(Vector3::forward(), at.normal);
    if (engine::GameObject* effect = pooling->Instantiate(pool, at.point, rotation))
        effect->transform().setParent(&at.collider->transform(), true);
}

void kx_Bullet::blood(const physics::RaycastHit& at) {
    const kx_GameData* data = kx_GameData::Instance();
    if (data && data->ShowBlood) placeEffect("blood", at, false);
}

bool kx_Bullet::OnHit(const physics::RaycastHit& at) {
    physics::Collider* collider = at.collider;
    if (!collider) {
        Disable();
        return true;
    }
    if (!bulletData.isNetwork) {
        physics::Rigidbody* body = collider->attachedRigidbody();
        // A force acts for one physics step, so dividing by the step length keeps the push the
        // same at any rate. ImpactForce 100 gives a force of 100 at a step of 0.02 and 200 at
        // 0.01, an impulse of 2 both times.
        if (body && !body->isKinematic())
            body->AddForceAtPosition(transform().forward() * bulletData.ImpactForce * 0.02f /
                                         engine::Time::fixedDeltaTime(),
                                     at.point, physics::ForceMode::Force);
    }
    const std::string& tag = collider->tag();
    if (bulletData.isNetwork && (tag == "Player" || tag == "AI" || tag == "BodyPart"))
        kx_ShotProbe::Of(world()).RecordMirroredHit();
    if (tag == "Player") {
        damagePlayerBody(at);
    } else if (tag == "AI") {
        damageBot(at);
    } else if (tag == "BodyPart") {
        damagePlayerHitBox(at);
    } else if (tag == "Projectile") {
    } else if (tag == "IgnoreBullet") {
        // Leaves before the shot is resolved or the bullet disabled, so a later hit can still
        // count.
        return false;
    } else {
        const bool metal = tag == "Metal";
        const char* decal = tag == "Wood"       ? "decalw"
                            : tag == "Concrete" ? "decalc"
                            : metal             ? "decalm"
                            : tag == "Dirt"     ? "decals"
                            : tag == "Water"    ? "decalwt"
                                                : "decal";
        placeEffect(decal, at, true);
        // Metal surfaces are tried for damage even when checkDamageables is off.
        if (checkDamageables || metal) damageProp(at);
    }
    // Whatever was struck without taking damage, such as a plain wall, leaves the shot open until
    // here, where it counts as a miss.
    if (!resolved_ && shotID != 0) resolve(false, {}, 0);
    Disable();
    return true;
}
