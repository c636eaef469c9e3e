// The character capsule as a component: `Move(delta)` with collide-and-slide, collision
// flags, the grounded flag and the velocity of the last move. The capsule sits at the
// transform's position plus center() (zero: the transform is the capsule's middle).
#pragma once

#include <memory>

#include "platform/physics/character_motor.h"
#include "platform/physics/collider.h"

namespace physics {

class CharacterController final : public Collider {
  public:
    ~CharacterController() override;

    // Moves by delta this call; the velocity covers the current frame or physics step.
    CollisionFlags Move(Vector3 delta);
    // Moves by speed × frame time with gravity, as simple walkers do.
    bool SimpleMove(Vector3 speed);
    bool isGrounded() const;
    CollisionFlags collisionFlags() const;
    Vector3 velocity() const;

    float height() const { return shape_.height; }
    float radius() const { return shape_.radius; }
    float slopeLimit() const { return shape_.slopeLimit; }
    float stepOffset() const { return shape_.stepOffset; }
    float skinWidth() const { return shape_.skinWidth; }
    void setHeight(float h);
    void setRadius(float r);
    void setSlopeLimit(float degrees);
    void setStepOffset(float offset);
    void setSkinWidth(float width);
    const CharacterShape& characterShape() const { return shape_; }
    void setCharacterShape(const CharacterShape& shape);

    void OnDisable() override;

  protected:
    bool followsScale() const override { return false; }  // the capsule keeps its authored size
    ShapeDesc shapeDesc() const override;
    void createInScene() override;
    void rebuildShape() override;
    void onTransformMoved() override;

  private:
    CharacterShape shape_{};  // centre kept in Collider::center()
    std::unique_ptr<CharacterMotor> motor_;
    Vector3 fallSpeed_{};
};

}  // namespace physics
