// Plain records shared by the physics scene, its queries and the engine components:
// collider ids, hits, contacts, force modes and controller collision flags.
#pragma once

#include <cstdint>

#include "platform/engine/math.h"

namespace physics {

using engine::Quaternion;
using engine::Vector3;

class Collider;

// A collider slot in a scene; a removed collider's id never names a later one.
struct ColliderId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0 = none

    constexpr bool valid() const { return generation != 0; }
    constexpr explicit operator bool() const { return valid(); }
    constexpr bool operator==(const ColliderId&) const = default;
};

// Whether a query reports trigger colliders: as the scene's setting, never, or always.
enum class QueryTriggerInteraction : std::uint8_t { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vector3 point{};
    Vector3 normal{};
    float distance = 0.0f;
    ColliderId id{};
    // The engine component behind the hit collider; none for colliders added without one.
    Collider* collider = nullptr;
};

enum class BodyKind : std::uint8_t { Static, Kinematic, Dynamic };

struct BodyDesc {
    BodyKind kind = BodyKind::Dynamic;
    float mass = 1.0f;
    bool useGravity = true;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    // Resistance to rolling, so a ball or grenade comes to rest on flat ground.
    float rollingFriction = 0.02f;
    bool continuous = false;  // swept collision for small fast bodies
    // Seconds a body (and whatever is jointed or resting on it) must stay nearly still
    // before it sleeps; a sleeping body costs nothing until something wakes it.
    float sleepDelay = 2.0f;
};

// How a force is applied: continuous (scaled by mass and step) or at once.
enum class ForceMode : std::uint8_t { Force, Acceleration, Impulse, VelocityChange };

// Where the character capsule touched something during its last move.
enum CollisionFlags : std::uint8_t { None = 0, Sides = 1, Above = 2, Below = 4 };

struct ContactPoint {
    Vector3 point{};
    // Points away from the other collider, towards the one the contact is reported to.
    Vector3 normal{};
    float separation = 0.0f;
};

enum class ContactPhase : std::uint8_t { Enter, Stay, Exit };

// One change in the set of touching pairs found by a step.
struct ContactEvent {
    ContactPhase phase = ContactPhase::Enter;
    bool trigger = false;
    ColliderId a{};
    ColliderId b{};
    // Contacts of the pair, normals pointing towards a; none for triggers and exits.
    std::uint32_t firstContact = 0;
    std::uint32_t contactCount = 0;
    Vector3 relativeVelocity{};  // velocity of a minus velocity of b
};

}  // namespace physics
