// The query facade on the current world's physics.
#include "platform/physics/physics.h"

#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

namespace physics {
namespace {
// Forwards game code's queries and settings to the physics scene of the current world, looked up
// afresh on each call, so a call acts on whichever world is current at that moment. The overloads
// without a hit run the same query and drop the details. OverlapSphere also turns collider ids
// into components, and IgnoreCollision either sets the pair at once or leaves the request with
// both colliders until they are in the scene.
PhysicsScene& scene() { return PhysicsWorld::Current().scene(); }
}  // namespace

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                      LayerMask mask, QueryTriggerInteraction triggers) {
    return scene().raycast(origin, direction, hit, maxDistance, mask, triggers);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, LayerMask mask,
                      QueryTriggerInteraction triggers) {
    RaycastHit hit;
    // The scene query needs somewhere to write its hit; this one is dropped.
    return scene().raycast(origin, direction, hit, maxDistance, mask, triggers);
}
bool Physics::RaycastIgnoring(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                              LayerMask mask, QueryTriggerInteraction triggers,
                              std::span<Collider* const> ignore) {
    // Ignored colliders are skipped inside the search, so one standing in front does not hide what
    // lies behind it.
    return scene().raycast(origin, direction, hit, maxDistance, mask, triggers, ignore);
}
int Physics::RaycastAll(Vector3 origin, Vector3 direction, std::vector<RaycastHit>& hits,
                        float maxDistance, LayerMask mask, QueryTriggerInteraction triggers) {
    return scene().raycastAll(origin, direction, hits, maxDistance, mask, triggers);
}
bool Physics::Linecast(Vector3 start, Vector3 end, RaycastHit& hit, LayerMask mask,
                       QueryTriggerInteraction triggers) {
    return scene().linecast(start, end, hit, mask, triggers);
}
bool Physics::Linecast(Vector3 start, Vector3 end, LayerMask mask,
                       QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return scene().linecast(start, end, hit, mask, triggers);
}
bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                         float maxDistance, LayerMask mask, QueryTriggerInteraction triggers) {
    return scene().sphereCast(origin, radius, direction, hit, maxDistance, mask, triggers);
}
bool Physics::CapsuleCast(Vector3 p1, Vector3 p2, float radius, Vector3 direction, RaycastHit& hit,
                          float maxDistance, LayerMask mask, QueryTriggerInteraction triggers) {
    return scene().capsuleCast(p1, p2, radius, direction, hit, maxDistance, mask, triggers);
}
int Physics::OverlapSphere(Vector3 center, float radius, std::vector<Collider*>& out,
                           LayerMask mask, QueryTriggerInteraction triggers) {
    // Earlier contents are lost; the buffer holds only this query's colliders.
    out.clear();
    PhysicsWorld& pw = PhysicsWorld::Current();
    // Scratch for the ids only; the caller keeps the result buffer.
    static thread_local std::vector<ColliderId> ids;
    pw.scene().overlapSphere(center, radius, ids, mask, triggers);
    for (ColliderId id : ids) {
        // An id with no collider behind it is left out, so the count can be lower than the number
        // of ids.
        if (Collider* c = pw.colliderOf(id)) out.push_back(c);
    }
    return static_cast<int>(out.size());
}
bool Physics::CheckCapsule(Vector3 start, Vector3 end, float radius, LayerMask mask,
                           QueryTriggerInteraction triggers) {
    return scene().checkCapsule(start, end, radius, mask, triggers);
}

void Physics::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    // The scene knows a pair by its two ids, so both colliders must have one.
    if (a.id().valid() && b.id().valid()) {
        scene().ignoreCollision(a.id(), b.id(), ignore);
        return;
    }
    // Both sides keep the request because either may join last. If a joins first it finds b
    // without an id and waits; b then sets the pair when it joins.
    a.rememberIgnore(b, ignore);
    b.rememberIgnore(a, ignore);
}
void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    // The scene is told whether the layers collide, the opposite of ignore, hence the negation.
    scene().setLayerCollision(layerA, layerB, !ignore);
}
Vector3 Physics::gravity() { return scene().gravity(); }
void Physics::setGravity(Vector3 g) { scene().setGravity(g); }
void Physics::setQueriesHitTriggers(bool hit) { scene().queriesHitTriggers = hit; }
void Physics::SyncTransforms() { PhysicsWorld::Current().syncTransforms(); }

}  // namespace physics
