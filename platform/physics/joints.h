// Joint components between the rigid body on their object and a connected body: hinges
// (elbows, knees), cone-twist joints (shoulders, hips, neck) and fixed joints, for ragdolls.
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/physics/physics_types.h"

namespace physics {

class Rigidbody;

class Joint : public engine::Behaviour {
  public:
    ~Joint() override;
    void setConnectedBody(Rigidbody* body);
    Rigidbody* connectedBody() const { return connected_.get(); }
    // Anchor and axis in this object's local space.
    Vector3 anchor{};
    Vector3 axis{1, 0, 0};

    bool isCreated() const;
    void OnEnable() override;
    void OnDisable() override;

  protected:
    Joint() = default;
    virtual int create(class PhysicsScene& scene, ColliderId self, ColliderId other,
                       Vector3 worldAnchor, Vector3 worldAxis) = 0;

  private:
    friend class PhysicsWorld;
    void tryCreate();
    void release();
    engine::Handle<Rigidbody> connected_;
    int joint_ = -1;
    bool registered_ = false;
};

class HingeJoint final : public Joint {
  public:
    float minAngle = -90.0f;
    float maxAngle = 90.0f;

  protected:
    int create(PhysicsScene& scene, ColliderId self, ColliderId other, Vector3 worldAnchor,
               Vector3 worldAxis) override;
};

class CharacterJoint final : public Joint {
  public:
    float swingLimit = 40.0f;
    float twistLimit = 30.0f;

  protected:
    int create(PhysicsScene& scene, ColliderId self, ColliderId other, Vector3 worldAnchor,
               Vector3 worldAxis) override;
};

class FixedJoint final : public Joint {
  protected:
    int create(PhysicsScene& scene, ColliderId self, ColliderId other, Vector3 worldAnchor,
               Vector3 worldAxis) override;
};

}  // namespace physics
