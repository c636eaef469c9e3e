// The character capsule's collide-and-slide movement on a PhysicsScene: steps up small ledges,
// slides along walls, refuses slopes steeper than its limit and reports where it touched.
#pragma once

#include "platform/physics/physics_scene.h"

namespace physics {

struct CharacterShape {
    float height = 2.0f;
    float radius = 0.5f;
    Vector3 center{};          // capsule centre relative to the owner's position
    float slopeLimit = 45.0f;  // degrees
    float stepOffset = 0.3f;
    float skinWidth = 0.08f;
};

class CharacterMotor {
  public:
    // Registers a kinematic capsule in the scene at the owner's position.
    CharacterMotor(PhysicsScene& scene, const CharacterShape& shape, Vector3 position, int layer,
                   Collider* owner);
    ~CharacterMotor();
    CharacterMotor(const CharacterMotor&) = delete;
    CharacterMotor& operator=(const CharacterMotor&) = delete;

    // Moves the owner by delta, sliding along what it hits; dt is the time the move covers
    // (for the velocity). Returns the collision flags of this move.
    CollisionFlags move(Vector3 delta, float dt);

    Vector3 position() const { return position_; }
    // Places the owner without collision (spawns, teleports, transform edits).
    void setPosition(Vector3 position);
    const CharacterShape& shape() const { return shape_; }
    void setShape(const CharacterShape& shape);
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }

    bool isGrounded() const { return (flags_ & Below) != 0; }
    CollisionFlags collisionFlags() const { return flags_; }
    Vector3 velocity() const { return velocity_; }
    Vector3 groundNormal() const { return groundNormal_; }
    ColliderId colliderId() const { return id_; }

  private:
    Vector3 centerOf(Vector3 position) const { return position + shape_.center; }
    // Sweeps the capsule centre along motion, sliding up to a few times; returns the flags.
    int slide(Vector3& center, Vector3 motion, bool downPass);
    void sync();

    PhysicsScene& scene_;
    CharacterShape shape_;
    ColliderId id_{};
    Vector3 position_{};
    Vector3 velocity_{};
    Vector3 groundNormal_{0, 1, 0};
    CollisionFlags flags_ = None;
    bool enabled_ = true;
    bool needsDepenetration_ = true;
};

}  // namespace physics
