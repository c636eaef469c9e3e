// BodyRig: the humanoid proportions, building the bones and switching them to a ragdoll.
#include "platform/physics/body_rig.h"

#include <cassert>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/joints.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"

namespace physics {

namespace {
// Describes a human figure as a flat list of bones, turns such a list into game objects, and
// switches them between following the animation and falling as a ragdoll. DefaultHumanoid fills
// the list with parents ahead of children. Build walks it once, adding the collider, body and
// joint a bone calls for, and records the result in bones_ and its slot in index_. Lookups by bone
// go through index_, while the bulk operations loop over bones_ and pass over bones without the
// part they act on. Bodies start kinematic, so a caller goes through SetRagdoll to let them fall.
constexpr float kRagdollSleepDelay = 0.5f;
}  // namespace

const char* BoneName(HumanBone bone) {
    switch (bone) {
        case HumanBone::Hips:
            return "Hips";
        case HumanBone::Spine:
            return "Spine";
        case HumanBone::Head:
            return "Head";
        case HumanBone::LeftUpperLeg:
            return "LeftUpperLeg";
        case HumanBone::LeftLowerLeg:
            return "LeftLowerLeg";
        case HumanBone::RightUpperLeg:
            return "RightUpperLeg";
        case HumanBone::RightLowerLeg:
            return "RightLowerLeg";
        case HumanBone::LeftUpperArm:
            return "LeftUpperArm";
        case HumanBone::LeftLowerArm:
            return "LeftLowerArm";
        case HumanBone::RightUpperArm:
            return "RightUpperArm";
        case HumanBone::RightLowerArm:
            return "RightLowerArm";
        case HumanBone::LeftHand:
            return "LeftHand";
        case HumanBone::RightHand:
            return "RightHand";
        // Count is a size, not a bone, so it shares the fallback name below with values outside
        // the enum.
        case HumanBone::Count:
            break;
    }
    return "Bone";
}

BodyRigDesc DefaultHumanoid(float height) {
    // Proportions of an average adult; every length scales with the height.
    const float k = height / 1.8f;
    auto v = [k](float x, float y, float z) { return Vector3{x * k, y * k, z * k}; };
    BodyRigDesc layout;
    using B = HumanBone;
    // Limbs hang down from their bone's origin, so the bone turns about its upper end. An upper
    // leg 0.42 long has its capsule centred at y = -0.21, and the lower leg attaches at -0.44.
    auto limb = [&](B bone, B parent, Vector3 at, float radius, float length, float mass,
                    BoneJoint joint, float a, float b) {
        BoneDesc s;
        s.bone = bone;
        s.parent = parent;
        s.position = at;
        s.shape = BoneShape::Capsule;
        // Scaled by hand because these are a radius and a height, not a point; callers pass
        // lengths for the 1.8 figure, so scaling them beforehand would apply k twice.
        s.size = {radius * k, length * k, 0};
        s.center = v(0, -length / 2, 0);
        s.mass = mass;
        s.joint = joint;
        // A hinge turns about the sideways x axis; a cone twists about the limb's own length,
        // which points down.
        s.axis = joint == BoneJoint::Hinge ? Vector3{1, 0, 0} : Vector3{0, -1, 0};
        s.limitA = a;
        s.limitB = b;
        layout.bones.push_back(s);
    };
    BoneDesc hips;
    hips.bone = B::Hips;
    // The hip height matches the legs: 0.95 - 0.05 - 0.44 - 0.44 leaves the lower leg's end at
    // 0.02, just above the rig's object. Changing one of these lengths means adjusting the others.
    hips.position = v(0, 0.95f, 0);
    hips.shape = BoneShape::Box;
    hips.size = v(0.32f, 0.2f, 0.2f);
    hips.mass = 12;
    hips.joint = BoneJoint::Root;
    layout.bones.push_back(hips);
    BoneDesc spine;
    spine.bone = B::Spine;
    spine.parent = B::Hips;
    spine.position = v(0, 0.12f, 0);
    spine.shape = BoneShape::Box;
    spine.size = v(0.36f, 0.42f, 0.22f);
    // Half the box height, so the torso grows upward from its bone, unlike the limbs.
    spine.center = v(0, 0.21f, 0);
    spine.mass = 16;
    spine.joint = BoneJoint::Cone;
    spine.axis = {0, 1, 0};
    spine.limitA = 25;
    spine.limitB = 15;
    layout.bones.push_back(spine);
    BoneDesc head;
    head.bone = B::Head;
    head.parent = B::Spine;
    // Stacked on hips and spine this is 0.95 + 0.12 + 0.5 = 1.57; the sphere's centre is 0.1
    // higher and its radius 0.12, so the top reaches 1.79 of the 1.8 height.
    head.position = v(0, 0.5f, 0);
    head.shape = BoneShape::Sphere;
    head.size = {0.12f * k, 0, 0};
    head.center = v(0, 0.1f, 0);
    head.mass = 5;
    head.joint = BoneJoint::Cone;
    head.axis = {0, 1, 0};
    head.limitA = 30;
    head.limitB = 30;
    layout.bones.push_back(head);
    limb(B::LeftUpperLeg, B::Hips, v(-0.1f, -0.05f, 0), 0.08f, 0.42f, 7, BoneJoint::Cone, 45, 20);
    // The knee bends one way only, from straight at 0 to -120 degrees; the elbows below use the
    // opposite sign.
    limb(B::LeftLowerLeg, B::LeftUpperLeg, v(0, -0.44f, 0), 0.06f, 0.44f, 4, BoneJoint::Hinge, -120,
         0);
    limb(B::RightUpperLeg, B::Hips, v(0.1f, -0.05f, 0), 0.08f, 0.42f, 7, BoneJoint::Cone, 45, 20);
    limb(B::RightLowerLeg, B::RightUpperLeg, v(0, -0.44f, 0), 0.06f, 0.44f, 4, BoneJoint::Hinge,
         -120, 0);
    // The shoulder is 0.22 out while the torso box ends at 0.18, so the arm's 0.05 radius overlaps
    // it slightly.
    limb(B::LeftUpperArm, B::Spine, v(-0.22f, 0.4f, 0), 0.05f, 0.28f, 2.5f, BoneJoint::Cone, 70,
         30);
    limb(B::LeftLowerArm, B::LeftUpperArm, v(0, -0.3f, 0), 0.045f, 0.26f, 1.5f, BoneJoint::Hinge, 0,
         130);
    limb(B::RightUpperArm, B::Spine, v(0.22f, 0.4f, 0), 0.05f, 0.28f, 2.5f, BoneJoint::Cone, 70,
         30);
    limb(B::RightLowerArm, B::RightUpperArm, v(0, -0.3f, 0), 0.045f, 0.26f, 1.5f, BoneJoint::Hinge,
         0, 130);
    // Hands carry no collider: they are where weapons are held.
    for (auto [hand, arm] :
         {std::pair{B::LeftHand, B::LeftLowerArm}, std::pair{B::RightHand, B::RightLowerArm}}) {
        BoneDesc h;
        h.bone = hand;
        h.parent = arm;
        h.position = v(0, -0.28f, 0);
        h.shape = BoneShape::None;
        // No joint comes of this, because Build gives a body only to bones with a collider; the
        // hand moves as a child of the lower arm's transform.
        h.joint = BoneJoint::Fixed;
        layout.bones.push_back(h);
    }
    return layout;
}

BodyRig& BodyRig::Build(engine::GameObject& root, const BodyRigDesc& layout) {
    engine::World& world = root.world();
    BodyRig& rig = root.AddComponent<BodyRig>();
    // Zero is a valid slot, so bones absent from the layout need -1 or the lookups would return
    // the first bone for them.
    rig.index_.fill(-1);
    for (const BoneDesc& s : layout.bones) {
        engine::Transform* parent = &root.transform();
        int parentIndex = -1;
        if (s.joint != BoneJoint::Root) {
            // Only bones already built can be found here, so a layout must list each parent first
            // and use Root for a bone with no parent.
            parentIndex = rig.index_[static_cast<std::size_t>(s.parent)];
            assert(parentIndex >= 0 && "physics: a bone's parent must come before it");
            parent = rig.bones_[parentIndex].transform;
        }
        engine::GameObject& go = engine::GameObject::Create(world, BoneName(s.bone));
        go.transform().setParent(parent, false);
        go.transform().setLocalPosition(s.position);
        go.setTag(layout.tag);
        go.setLayer(layout.layer);
        Bone bone;
        bone.id = s.bone;
        bone.transform = &go.transform();
        switch (s.shape) {
            case BoneShape::Capsule: {
                auto& c = go.AddComponent<CapsuleCollider>();
                c.setRadius(s.size.x);
                // A capsule cannot be shorter than its two round ends: radius 0.08 with height
                // 0.42 stays as given, while height 0.1 would become 0.16.
                c.setHeight(std::max(s.size.y, 2 * s.size.x));
                bone.collider = &c;
                break;
            }
            case BoneShape::Box: {
                auto& c = go.AddComponent<BoxCollider>();
                c.setSize(s.size);
                bone.collider = &c;
                break;
            }
            case BoneShape::Sphere: {
                auto& c = go.AddComponent<SphereCollider>();
                c.setRadius(s.size.x);
                bone.collider = &c;
                break;
            }
            case BoneShape::None:
                break;
        }
        // Collider and body come as a pair, so a bone with shape None has neither and its mass
        // goes unused.
        if (bone.collider) {
            bone.collider->setCenter(s.center);
            auto& body = go.AddComponent<Rigidbody>();
            body.setMass(s.mass);
            // Matches ragdoll_, which starts false.
            body.setKinematic(true);
            // A ragdoll that has come to rest sleeps soon: the dead lie still in numbers.
            body.setSleepDelay(kRagdollSleepDelay);
            bone.body = &body;
        }
        // A joint holds the bone to its parent bone's body (bodiless bones such as hands hold
        // none).
        if (bone.body && parentIndex >= 0 && rig.bones_[parentIndex].body) {
            Rigidbody* parentBody = rig.bones_[parentIndex].body;
            switch (s.joint) {
                case BoneJoint::Cone: {
                    auto& j = go.AddComponent<CharacterJoint>();
                    j.axis = s.axis;
                    j.swingLimit = s.limitA;
                    j.twistLimit = s.limitB;
                    j.setConnectedBody(parentBody);
                    break;
                }
                case BoneJoint::Hinge: {
                    auto& j = go.AddComponent<HingeJoint>();
                    j.axis = s.axis;
                    j.minAngle = s.limitA;
                    j.maxAngle = s.limitB;
                    j.setConnectedBody(parentBody);
                    break;
                }
                case BoneJoint::Fixed:
                    go.AddComponent<FixedJoint>().setConnectedBody(parentBody);
                    break;
                // Not reached, since a root has no parent index; it completes the switch over the
                // enum.
                case BoneJoint::Root:
                    break;
            }
        }
        // The size is read before the push, so it is the slot the bone is about to take. If a
        // layout repeats a bone, both copies stay in bones_ but lookups find the later one.
        rig.index_[static_cast<std::size_t>(s.bone)] = static_cast<int>(rig.bones_.size());
        rig.bones_.push_back(bone);
    }
    // Neighbouring bones overlap at their joints; they must not push each other apart.
    for (std::size_t i = 0; i < rig.bones_.size(); ++i) {
        // Covers every pair, not just joined bones; starting at i + 1 visits each pair once. The
        // default humanoid's 11 colliders make 55 pairs.
        for (std::size_t j = i + 1; j < rig.bones_.size(); ++j) {
            if (rig.bones_[i].collider && rig.bones_[j].collider) {
                Physics::IgnoreCollision(*rig.bones_[i].collider, *rig.bones_[j].collider);
            }
        }
    }
    return rig;
}

// Null when the layout left the bone out. Count is one past the end of index_ and must not be
// passed.
engine::Transform* BodyRig::bone(HumanBone id) const {
    int i = index_[static_cast<std::size_t>(id)];
    return i >= 0 ? bones_[i].transform : nullptr;
}
// Null also for a bone that exists without a collider, such as a hand, so callers must check even
// on a complete rig.
Collider* BodyRig::collider(HumanBone id) const {
    int i = index_[static_cast<std::size_t>(id)];
    return i >= 0 ? bones_[i].collider : nullptr;
}
Rigidbody* BodyRig::body(HumanBone id) const {
    int i = index_[static_cast<std::size_t>(id)];
    return i >= 0 ? bones_[i].body : nullptr;
}

// Leaves ragdoll_ alone, so isRagdoll reports the last SetRagdoll call and not the bodies' present
// state.
void BodyRig::SetKinematic(bool kinematic) {
    for (Bone& b : bones_) {
        if (b.body) b.body->setKinematic(kinematic);
    }
}

void BodyRig::SetCollidersEnabled(bool enabled) {
    for (Bone& b : bones_) {
        if (b.collider) b.collider->setEnabled(enabled);
    }
}

void BodyRig::SetRagdoll(bool ragdoll) {
    ragdoll_ = ragdoll;
    // Bones become world objects while ragdolled: their bodies lead the transforms then.
    SetKinematic(!ragdoll);
    // Waking comes after the bodies stop being kinematic, so that one which was asleep starts to
    // fall at once.
    if (ragdoll) {
        for (Bone& b : bones_) {
            if (b.body) b.body->WakeUp();
        }
    }
}

void BodyRig::IgnoreCollisions(Collider& other, bool ignore) {
    for (Bone& b : bones_) {
        // The second test keeps a collider from being paired with itself when other belongs to
        // this rig.
        if (b.collider && b.collider != &other)
            Physics::IgnoreCollision(*b.collider, other, ignore);
    }
}

void BodyRig::SetVelocity(Vector3 velocity) {
    for (Bone& b : bones_) {
        // Gives all bodies the same velocity, so the figure starts out moving as one piece, for
        // example to carry on a run into the fall.
        if (b.body) b.body->setVelocity(velocity);
    }
}

void BodyRig::AddExplosionForce(float force, Vector3 position, float radius,
                                float upwardsModifier) {
    // Each body receives the full force in a call of its own, not a share of it, so the total push
    // grows with the number of bodies.
    for (Bone& b : bones_) {
        if (b.body)
            b.body->AddExplosionForce(force, position, radius, upwardsModifier, ForceMode::Impulse);
    }
}

}  // namespace physics
