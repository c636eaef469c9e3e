// Rigidbody: settings kept on the component and applied to its collider's scene body.
#include "platform/physics/rigidbody.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

namespace physics {

// An enabled body gives its collider back to the scene as a static one; a disabled body needs no
// call here, because OnDisable has already done so.
Rigidbody::~Rigidbody() {
    if (live() && isActiveAndEnabled()) {
        BodyDesc none;
        none.kind = BodyKind::Static;
        collider_->physicsWorld().scene().setBody(collider_->id(), none);
    }
    // Cleared even when the collider has no valid id: PhysicsWorld::afterFixedStep reads body_ to
    // choose the transforms it writes, so it must not outlive this component.
    if (collider_) collider_->body_ = nullptr;
}

// Guards the scene calls in this class: false until a collider is attached, and while its id has
// generation 0. Commands then do nothing and queries give zero or false, but settings are still
// kept in desc_ for a later apply.
bool Rigidbody::live() const { return collider_ && collider_->id().valid(); }

BodyDesc Rigidbody::current() const {
    BodyDesc d = desc_;
    // Overwrites whatever kind desc_ holds, so kinematic_ alone decides between the two moving
    // kinds.
    d.kind = kinematic_ ? BodyKind::Kinematic : BodyKind::Dynamic;
    return d;
}

// Both pointers are set before apply, which reaches the scene through collider_. On a disabled
// body only the link is made, and OnEnable applies the settings later.
void Rigidbody::attach(Collider* collider) {
    collider_ = collider;
    collider->body_ = this;
    if (isActiveAndEnabled()) apply();
}

void Rigidbody::apply() {
    if (!live()) return;
    PhysicsScene& scene = collider_->physicsWorld().scene();
    BodyDesc d = current();
    // Triangle meshes cannot move under forces; they stay kinematic.
    if (d.kind == BodyKind::Dynamic &&
        (dynamic_cast<MeshCollider*>(collider_) || dynamic_cast<TerrainCollider*>(collider_))) {
        // Changes the local copy only, so kinematic_ keeps what was asked for and isKinematic()
        // can still return false for such a body.
        d.kind = BodyKind::Kinematic;
    }
    scene.setBody(collider_->id(), d);
}

void Rigidbody::OnEnable() {
    if (!collider_) {
        // A collider without a valid id is left unattached. attach applies the settings itself,
        // hence the return.
        if (auto* c = GetComponent<Collider>(); c && c->id().valid()) attach(c);
        return;
    }
    apply();
}

void Rigidbody::OnDisable() {
    // A switched-off body leaves its collider in place as a static one.
    if (!live()) return;
    // A fresh description leaves desc_ and kinematic_ untouched, so OnEnable can restore the same
    // settings.
    BodyDesc none;
    none.kind = BodyKind::Static;
    collider_->physicsWorld().scene().setBody(collider_->id(), none);
}

void Rigidbody::setMass(float mass) {
    // Zero, negative and NaN masses all fail the test and become 0.001, which mass() then reports.
    desc_.mass = mass > 0 ? mass : 1e-3f;
    if (isActiveAndEnabled()) apply();
}
void Rigidbody::setDrag(float drag) {
    desc_.drag = drag;
    if (isActiveAndEnabled()) apply();
}
void Rigidbody::setAngularDrag(float drag) {
    desc_.angularDrag = drag;
    if (isActiveAndEnabled()) apply();
}
void Rigidbody::setUseGravity(bool use) {
    // Stored first, so the choice survives while the body is off; a live body gets just this flag
    // instead of a full setBody.
    desc_.useGravity = use;
    if (live() && isActiveAndEnabled())
        collider_->physicsWorld().scene().setUseGravity(collider_->id(), use);
}
void Rigidbody::setKinematic(bool kinematic) {
    if (kinematic_ == kinematic) return;
    kinematic_ = kinematic;
    if (isActiveAndEnabled()) apply();
}
void Rigidbody::setContinuous(bool continuous) {
    desc_.continuous = continuous;
    if (isActiveAndEnabled()) apply();
}

void Rigidbody::setSleepDelay(float seconds) {
    desc_.sleepDelay = seconds;
    if (isActiveAndEnabled()) apply();
}

Vector3 Rigidbody::velocity() const {
    return live() ? collider_->physicsWorld().scene().velocity(collider_->id()) : Vector3{};
}
void Rigidbody::setVelocity(Vector3 v) {
    // Velocities are not kept on the component: one set while the body is not live is lost.
    if (live()) collider_->physicsWorld().scene().setVelocity(collider_->id(), v);
}
Vector3 Rigidbody::angularVelocity() const {
    return live() ? collider_->physicsWorld().scene().angularVelocity(collider_->id()) : Vector3{};
}
void Rigidbody::setAngularVelocity(Vector3 w) {
    if (live()) collider_->physicsWorld().scene().setAngularVelocity(collider_->id(), w);
}
void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    if (live()) collider_->physicsWorld().scene().addForce(collider_->id(), force, mode);
}
void Rigidbody::AddRelativeForce(Vector3 force, ForceMode mode) {
    // The transform turns the local force to its world direction, then AddForce does the live
    // check.
    AddForce(transform().TransformDirection(force), mode);
}
void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode) {
    if (live())
        collider_->physicsWorld().scene().addForceAtPosition(collider_->id(), force, position,
                                                             mode);
}
void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    if (live()) collider_->physicsWorld().scene().addTorque(collider_->id(), torque, mode);
}
void Rigidbody::AddExplosionForce(float force, Vector3 position, float radius,
                                  float upwardsModifier, ForceMode mode) {
    if (live()) {
        collider_->physicsWorld().scene().addExplosionForce(collider_->id(), force, position,
                                                            radius, upwardsModifier, mode);
    }
}
void Rigidbody::MovePosition(Vector3 position) {
    transform().setPosition(position);
    if (live()) {
        // Recording the pose as already synced keeps the next syncTransforms from treating it as a
        // move by game code. It is read back from the transform, so the later comparison is
        // between equal values. The rotation sent along is the last synced one; a newer one on the
        // transform is picked up by that sync.
        collider_->syncedPosition_ = transform().position();
        collider_->physicsWorld().scene().setPose(collider_->id(), collider_->syncedPosition_,
                                                  collider_->syncedRotation_);
    }
}
void Rigidbody::MoveRotation(Quaternion rotation) {
    transform().setRotation(rotation);
    if (live()) {
        // The mirror of MovePosition: the new rotation goes out with the last synced position.
        collider_->syncedRotation_ = transform().rotation();
        collider_->physicsWorld().scene().setPose(collider_->id(), collider_->syncedPosition_,
                                                  collider_->syncedRotation_);
    }
}
bool Rigidbody::IsSleeping() const {
    return live() && collider_->physicsWorld().scene().isSleeping(collider_->id());
}
void Rigidbody::WakeUp() {
    if (live()) collider_->physicsWorld().scene().wakeUp(collider_->id());
}

}  // namespace physics
