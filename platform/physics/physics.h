// The queries game code casts, on the current world's physics: rays, lines, spheres,
// capsules and overlaps with layer masks and the trigger filter.
#pragma once

#include <span>
#include <vector>

#include "platform/physics/layers.h"
#include "platform/physics/physics_types.h"

namespace physics {

class Collider;

namespace Physics {
inline constexpr float kInfinity = 1e6f;

bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kInfinity,
             LayerMask mask = LayerMask::defaultRaycast(),
             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
// The nearest hit that is none of `ignore` (a shooter's own colliders).
bool RaycastIgnoring(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                     LayerMask mask, QueryTriggerInteraction triggers,
                     std::span<Collider* const> ignore);
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
             LayerMask mask = LayerMask::defaultRaycast(),
             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
// Every collider on the ray, nearest first, into a buffer the caller keeps.
int RaycastAll(Vector3 origin, Vector3 direction, std::vector<RaycastHit>& hits,
               float maxDistance = kInfinity, LayerMask mask = LayerMask::defaultRaycast(),
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
bool Linecast(Vector3 start, Vector3 end, RaycastHit& hit,
              LayerMask mask = LayerMask::defaultRaycast(),
              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
bool Linecast(Vector3 start, Vector3 end, LayerMask mask = LayerMask::defaultRaycast(),
              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                float maxDistance = kInfinity, LayerMask mask = LayerMask::defaultRaycast(),
                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, RaycastHit& hit,
                 float maxDistance = kInfinity, LayerMask mask = LayerMask::defaultRaycast(),
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
// The colliders touching the sphere, into a buffer the caller keeps.
int OverlapSphere(Vector3 center, float radius, std::vector<Collider*>& out,
                  LayerMask mask = LayerMask::all(),
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
bool CheckCapsule(Vector3 start, Vector3 end, float radius,
                  LayerMask mask = LayerMask::defaultRaycast(),
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
Vector3 gravity();
void setGravity(Vector3 g);
// Whether queries that leave it to the scene report triggers (default true).
void setQueriesHitTriggers(bool hit);
void SyncTransforms();
}  // namespace Physics

}  // namespace physics
