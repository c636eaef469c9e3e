// A rigid body component: gives the collider on the same object mass, gravity, velocity and
// forces (dynamic), or lets game code move it while it pushes others (kinematic).
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/physics/physics_types.h"

namespace physics {

class Collider;
class PhysicsWorld;

class Rigidbody final : public engine::Behaviour {
  public:
    ~Rigidbody() override;

    float mass() const { return desc_.mass; }
    void setMass(float mass);
    float drag() const { return desc_.drag; }
    void setDrag(float drag);
    float angularDrag() const { return desc_.angularDrag; }
    void setAngularDrag(float drag);
    bool useGravity() const { return desc_.useGravity; }
    void setUseGravity(bool use);
    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool kinematic);
    // Swept collision for small fast bodies (grenades, rockets).
    void setContinuous(bool continuous);
    // How long the body stays nearly still before it sleeps (2 s unless set).
    float sleepDelay() const { return desc_.sleepDelay; }
    void setSleepDelay(float seconds);

    Vector3 velocity() const;
    void setVelocity(Vector3 v);
    Vector3 angularVelocity() const;
    void setAngularVelocity(Vector3 w);
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    void AddExplosionForce(float force, Vector3 position, float radius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);
    // Moves a kinematic body (or teleports a dynamic one) to a pose.
    void MovePosition(Vector3 position);
    void MoveRotation(Quaternion rotation);
    bool IsSleeping() const;
    void WakeUp();

    Collider* collider() const { return collider_; }

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class Collider;
    friend class PhysicsWorld;
    BodyDesc current() const;
    void attach(Collider* collider);
    void apply();
    bool live() const;

    BodyDesc desc_;
    bool kinematic_ = false;
    Collider* collider_ = nullptr;
};

}  // namespace physics
