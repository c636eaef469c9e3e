// What a behaviour learns about a collision: the other collider, its object and body, the
// relative velocity and the contact points (normals point towards the receiving object).
#pragma once

#include <vector>

#include "platform/physics/physics_types.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace physics {

class Collider;
class Rigidbody;

struct Collision {
    Collider* collider = nullptr;  // the other collider
    engine::GameObject* gameObject = nullptr;
    engine::Transform* transform = nullptr;
    Rigidbody* rigidbody = nullptr;  // the other collider's body, if any
    Vector3 relativeVelocity{};      // this body's velocity minus the other's, before impact
    std::vector<ContactPoint> contacts;

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts[static_cast<std::size_t>(i)]; }
};

}  // namespace physics
