// The physics of one engine World: its scene, the colliders that follow transforms, and the
// system that steps after each fixed step and hands trigger and collision messages to the
// behaviours of both objects.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/system.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics_scene.h"

namespace engine {
class World;
class GameObject;
}  // namespace engine

namespace physics {

class Collider;
class Joint;

class PhysicsWorld final : public engine::System {
  public:
    explicit PhysicsWorld(engine::World& world);
    ~PhysicsWorld() override;

    // The physics of a world (made on first use) or of the current world.
    static PhysicsWorld& Of(engine::World& world);
    static PhysicsWorld& Current();

    PhysicsScene& scene() { return scene_; }
    const PhysicsScene& scene() const { return scene_; }
    engine::World& world() const { return world_; }

    // The component behind a scene collider, or none.
    Collider* colliderOf(ColliderId id) const { return scene_.owner(id); }
    // Moves scene colliders to where their transforms are now (done before every step).
    void syncTransforms();

    // Whether OnTriggerStay is delivered each step for every pair inside a trigger.
    void setReportTriggerStay(bool report) { scene_.reportStay = report; }

    void afterFixedStep(float dt) override;

  private:
    friend class Collider;
    friend class Joint;
    friend class CharacterController;
    void add(Collider* c);
    void remove(Collider* c);
    void addJoint(Joint* j);
    void removeJoint(Joint* j);
    void deliver();
    void sendTo(engine::GameObject& target, const ContactEvent& e, Collider& other, bool towardsA);

    engine::World& world_;
    PhysicsScene scene_;
    std::vector<Collider*> colliders_;
    std::vector<Joint*> joints_;
    std::uint64_t jointsTriedAt_ = ~std::uint64_t{0};  // the scene's bodies version then
    std::vector<ContactEvent> delivering_;
    std::vector<ContactPoint> deliveringContacts_;
    Collision collision_;  // reused for every message
};

}  // namespace physics
