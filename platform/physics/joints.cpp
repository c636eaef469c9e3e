// Joints are made in the scene once both bodies exist and are released with either.
#include "platform/physics/joints.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace physics {

// Ties two rigid bodies together in the physics scene. OnEnable registers the component with the
// physics world once and then tries to create the joint; tryCreate gives up quietly while a
// condition is unmet, so it can simply be called again. joint_ holds the scene's id, or -1 when
// there is none, and release brings it back to -1.
Joint::~Joint() {
    release();
    if (registered_) {
        if (PhysicsWorld* pw = world().findService<PhysicsWorld>()) pw->removeJoint(this);
    }
}

void Joint::setConnectedBody(Rigidbody* body) {
    // The old joint goes first, because tryCreate makes nothing while a live one is held.
    release();
    connected_ = engine::Handle<Rigidbody>(body);
    if (isActiveAndEnabled()) tryCreate();
}

bool Joint::isCreated() const {
    PhysicsWorld* pw = world().findService<PhysicsWorld>();
    // The id alone is not enough: the scene can drop the joint while joint_ still holds its
    // number.
    return joint_ >= 0 && pw && pw->scene().hasJoint(joint_);
}

void Joint::OnEnable() {
    if (!registered_) {
        PhysicsWorld::Of(world()).addJoint(this);
        registered_ = true;
    }
    tryCreate();
}

void Joint::OnDisable() { release(); }

void Joint::release() {
    if (joint_ < 0) return;
    // With the physics world already gone, only the id is reset.
    if (PhysicsWorld* pw = world().findService<PhysicsWorld>()) pw->scene().removeJoint(joint_);
    joint_ = -1;
}

void Joint::tryCreate() {
    // A body that stopped being one takes its joints along; make the joint again when it can.
    if (joint_ >= 0 && !PhysicsWorld::Of(world()).scene().hasJoint(joint_)) joint_ = -1;
    if (joint_ >= 0 || !isActiveAndEnabled()) return;
    Rigidbody* mine = GetComponent<Rigidbody>();
    Rigidbody* other = connected_.get();
    if (!mine || !other || !mine->collider() || !other->collider()) return;
    ColliderId a = mine->collider()->id(), b = other->collider()->id();
    PhysicsScene& scene = PhysicsWorld::Of(world()).scene();
    // Both ends must be in the scene and neither may be static; otherwise joint_ stays -1 for a
    // later try.
    if (!scene.contains(a) || !scene.contains(b) || scene.bodyKind(a) == BodyKind::Static ||
        scene.bodyKind(b) == BodyKind::Static) {
        return;
    }
    // Anchor and axis are converted with the transform of this moment, so later changes to them do
    // not reach an existing joint.
    joint_ = create(scene, a, b, transform().TransformPoint(anchor),
                    transform().TransformDirection(axis));
}

int HingeJoint::create(PhysicsScene& scene, ColliderId self, ColliderId other, Vector3 worldAnchor,
                       Vector3 worldAxis) {
    return scene.addHingeJoint(self, other, worldAnchor, worldAxis, minAngle, maxAngle);
}
int CharacterJoint::create(PhysicsScene& scene, ColliderId self, ColliderId other,
                           Vector3 worldAnchor, Vector3 worldAxis) {
    return scene.addConeJoint(self, other, worldAnchor, worldAxis, swingLimit, twistLimit);
}
int FixedJoint::create(PhysicsScene& scene, ColliderId self, ColliderId other, Vector3, Vector3) {
    // Anchor and axis play no part in a fixed joint.
    return scene.addFixedJoint(self, other);
}

}  // namespace physics
