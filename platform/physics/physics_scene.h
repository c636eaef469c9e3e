// One collision and rigid-body world: colliders with layers, triggers and bodies, the queries
// the game casts, and the contact changes of each step. Bullet stays behind the pimpl.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/physics/layers.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/shapes.h"

namespace physics {

struct ColliderDesc {
    ShapeDesc shape;
    Vector3 position{};  // the owner's world position; the shape sits at shape.center from it
    Quaternion rotation{};
    int layer = kDefaultLayer;
    bool isTrigger = false;
    float friction = 0.6f;
    float bounciness = 0.0f;
    Collider* owner = nullptr;  // returned with hits and events
};

class PhysicsScene {
  public:
    PhysicsScene();
    ~PhysicsScene();
    PhysicsScene(const PhysicsScene&) = delete;
    PhysicsScene& operator=(const PhysicsScene&) = delete;

    // --- Colliders ---
    ColliderId addCollider(const ColliderDesc& desc);
    void removeCollider(ColliderId id);
    bool contains(ColliderId id) const;
    std::size_t colliderCount() const;

    // Teleports the collider (and its body) to a new owner pose.
    void setPose(ColliderId id, Vector3 position, Quaternion rotation);
    Vector3 position(ColliderId id) const;
    Quaternion rotation(ColliderId id) const;
    void setShape(ColliderId id, const ShapeDesc& shape);
    void setLayer(ColliderId id, int layer);
    int layer(ColliderId id) const;
    void setTrigger(ColliderId id, bool trigger);
    bool isTrigger(ColliderId id) const;
    // A disabled collider takes part in nothing: no queries, no contacts.
    void setEnabled(ColliderId id, bool enabled);
    bool isEnabled(ColliderId id) const;
    Collider* owner(ColliderId id) const;
    void setMaterial(ColliderId id, float friction, float bounciness);

    // Pairs that never touch or report contacts with each other.
    void ignoreCollision(ColliderId a, ColliderId b, bool ignore = true);
    // Whether colliders of two layers touch (queries are filtered by their own masks).
    void setLayerCollision(int layerA, int layerB, bool collide);
    bool layerCollision(int layerA, int layerB) const;

    // --- Bodies ---
    // Gives the collider a body, changes its kind, or (Static) takes the body away.
    void setBody(ColliderId id, const BodyDesc& desc);
    BodyKind bodyKind(ColliderId id) const;
    Vector3 velocity(ColliderId id) const;
    void setVelocity(ColliderId id, Vector3 v);
    Vector3 angularVelocity(ColliderId id) const;  // radians per second
    void setAngularVelocity(ColliderId id, Vector3 w);
    void addForce(ColliderId id, Vector3 force, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(ColliderId id, Vector3 force, Vector3 point,
                            ForceMode mode = ForceMode::Force);
    void addTorque(ColliderId id, Vector3 torque, ForceMode mode = ForceMode::Force);
    // A push away from `center`, fading linearly to nothing at `radius`; `upwardsModifier` moves
    // the centre down so bodies are thrown upwards as well.
    void addExplosionForce(ColliderId id, float force, Vector3 center, float radius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);
    void setUseGravity(ColliderId id, bool use);
    float mass(ColliderId id) const;
    bool isSleeping(ColliderId id) const;
    void wakeUp(ColliderId id);
    // Changes whenever a collider enters or leaves the simulation or a body changes kind.
    std::uint64_t bodiesVersion() const;

    Vector3 gravity() const;
    void setGravity(Vector3 g);
    // Whether queries report triggers when they leave it to the scene (default true).
    bool queriesHitTriggers = true;
    // Closest-hit rays walk static level meshes through the scene's own index (off: the
    // library's ray test for everything, as a reference).
    bool useStaticRayIndex = true;

    // --- Joints between bodies (anchors in world space at creation) ---
    int addHingeJoint(ColliderId a, ColliderId b, Vector3 anchor, Vector3 axis, float minDeg,
                      float maxDeg);
    int addConeJoint(ColliderId a, ColliderId b, Vector3 anchor, Vector3 twistAxis, float swingDeg,
                     float twistDeg);
    int addFixedJoint(ColliderId a, ColliderId b);
    void removeJoint(int joint);
    // False once the joint was removed, or went with one of its bodies.
    bool hasJoint(int joint) const;

    // --- Simulation ---
    // Advances bodies by dt and refreshes the touching pairs; events() then lists the changes.
    void step(float dt);
    const std::vector<ContactEvent>& events() const;
    const std::vector<ContactPoint>& contactPoints() const;
    // Whether steps report Stay events for pairs that keep touching (off by default).
    bool reportStay = false;

    // --- Queries ---
    // `ignore`: colliders the ray passes through (a shooter's own body).
    bool raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                 LayerMask mask = LayerMask::defaultRaycast(),
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                 std::span<Collider* const> ignore = {}) const;
    // Every collider the ray crosses (one hit each), nearest first; returns the count.
    int raycastAll(Vector3 origin, Vector3 direction, std::vector<RaycastHit>& hits,
                   float maxDistance, LayerMask mask = LayerMask::defaultRaycast(),
                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    bool linecast(Vector3 start, Vector3 end, RaycastHit& hit,
                  LayerMask mask = LayerMask::defaultRaycast(),
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    bool sphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                    float maxDistance, LayerMask mask = LayerMask::defaultRaycast(),
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    // A capsule between the centres of its two end spheres, swept along direction.
    bool capsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                     RaycastHit& hit, float maxDistance,
                     LayerMask mask = LayerMask::defaultRaycast(),
                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    // Colliders touching or inside the sphere; returns the count.
    int overlapSphere(Vector3 center, float radius, std::vector<ColliderId>& out,
                      LayerMask mask = LayerMask::all(),
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    bool checkCapsule(Vector3 point1, Vector3 point2, float radius,
                      LayerMask mask = LayerMask::defaultRaycast(),
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    // A capsule sweep for the character controller: ignores `self` and triggers, hits every
    // layer that `self`'s layer collides with.
    bool sweepCapsule(ColliderId self, Vector3 center, float radius, float height,
                      Vector3 direction, float distance, RaycastHit& hit) const;
    // Pushes a capsule out of what it overlaps; returns the correction to add to its centre.
    Vector3 depenetrateCapsule(ColliderId self, Vector3 center, float radius, float height) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace physics
