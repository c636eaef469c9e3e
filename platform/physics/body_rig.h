// A humanoid body rig for object templates: bones as child objects with a collider, a body and
// a joint to their parent bone, tagged as hit boxes. Kinematic while animated; a ragdoll when
// switched over.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics_types.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace physics {

class Collider;
class Rigidbody;

enum class HumanBone : std::uint8_t {
    Hips,
    Spine,
    Head,
    LeftUpperLeg,
    LeftLowerLeg,
    RightUpperLeg,
    RightLowerLeg,
    LeftUpperArm,
    LeftLowerArm,
    RightUpperArm,
    RightLowerArm,
    LeftHand,
    RightHand,
    Count
};

const char* BoneName(HumanBone bone);

enum class BoneShape : std::uint8_t { None, Capsule, Box, Sphere };
enum class BoneJoint : std::uint8_t { Root, Cone, Hinge, Fixed };

struct BoneDesc {
    HumanBone bone = HumanBone::Hips;
    HumanBone parent = HumanBone::Hips;  // ignored for the root
    Vector3 position{};  // relative to the parent bone (the root: to the rig's object)
    BoneShape shape = BoneShape::Capsule;
    Vector3 size{0.1f, 0.4f, 0.1f};  // capsule: radius, height, -; box: size; sphere: radius
    Vector3 center{};                // shape offset from the bone
    float mass = 3.0f;
    BoneJoint joint = BoneJoint::Cone;
    Vector3 axis{0, -1, 0};  // twist axis (cone) or hinge axis, in the bone's space
    float limitA = 30.0f;    // cone swing / hinge min
    float limitB = 20.0f;    // cone twist / hinge max
};

struct BodyRigDesc {
    std::vector<BoneDesc> bones;  // parents before children
    std::string tag = "BodyPart";
    int layer = kPlayerLayer;
};

// A humanoid of the given standing height, the rig's object at the feet.
BodyRigDesc DefaultHumanoid(float height = 1.8f);

class BodyRig final : public engine::Behaviour {
  public:
    struct Bone {
        HumanBone id = HumanBone::Hips;
        engine::Transform* transform = nullptr;
        Collider* collider = nullptr;
        Rigidbody* body = nullptr;
    };

    // Builds the bones under root and puts a BodyRig on it; the body starts kinematic.
    static BodyRig& Build(engine::GameObject& root, const BodyRigDesc& layout);

    const std::vector<Bone>& bones() const { return bones_; }
    engine::Transform* bone(HumanBone id) const;
    Collider* collider(HumanBone id) const;
    Rigidbody* body(HumanBone id) const;

    // Ragdoll: bodies fall under gravity held by their joints; otherwise they follow the bones.
    void SetRagdoll(bool ragdoll);
    bool isRagdoll() const { return ragdoll_; }
    void SetKinematic(bool kinematic);
    void SetCollidersEnabled(bool enabled);
    // Every bone collider ignores (or stops ignoring) collisions with another collider.
    void IgnoreCollisions(Collider& other, bool ignore = true);
    void SetVelocity(Vector3 velocity);
    void AddExplosionForce(float force, Vector3 position, float radius,
                           float upwardsModifier = 0.0f);

  private:
    std::vector<Bone> bones_;
    std::array<int, static_cast<std::size_t>(HumanBone::Count)> index_{};
    bool ragdoll_ = false;
};

}  // namespace physics
