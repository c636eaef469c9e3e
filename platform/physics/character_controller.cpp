// CharacterController: a CharacterMotor kept in step with the object's transform.
#include "platform/physics/character_controller.h"

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"

namespace physics {

// The order matters: the PhysicsWorld drops this collider while the motor still exists, and id_ is
// cleared last because the motor's destructor has removed the capsule it named.
CharacterController::~CharacterController() {
    if (motor_) {
        if (PhysicsWorld* pw = world().findService<PhysicsWorld>()) pw->remove(this);
        motor_.reset();  // takes its capsule out of the scene
        id_ = {};
    }
}

ShapeDesc CharacterController::shapeDesc() const {
    return ShapeDesc::Capsule(shape_.radius, shape_.height, center());
}

void CharacterController::createInScene() {
    CharacterShape s = shape_;
    // The collider's own centre wins over shape_.center, which can lag behind it.
    s.center = center();
    // A layer outside 0 to kLayerCount - 1 falls back to the default one.
    int layer = gameObject().layer() >= 0 && gameObject().layer() < kLayerCount
                    ? gameObject().layer()
                    : kDefaultLayer;
    motor_ = std::make_unique<CharacterMotor>(physicsWorld().scene(), s, transform().position(),
                                              layer, this);
    // The motor registered the capsule, so the collider borrows its id instead of adding a second
    // shape.
    id_ = motor_->colliderId();
}

void CharacterController::rebuildShape() {
    CharacterShape s = shape_;
    s.center = center();
    motor_->setShape(s);
}

void CharacterController::onTransformMoved() { motor_->setPosition(syncedPosition_); }

void CharacterController::OnDisable() {
    Collider::OnDisable();
    if (motor_) motor_->setEnabled(false);
}

CollisionFlags CharacterController::Move(Vector3 delta) {
    if (!motor_ || !isActiveAndEnabled()) return None;
    if (!motor_->enabled()) motor_->setEnabled(true);
    Vector3 here = transform().position();
    // Only on a difference, because setPosition makes the next motor move start with an overlap
    // test.
    if (!(here == motor_->position())) motor_->setPosition(here);  // placed by game code
    CollisionFlags flags = motor_->move(delta, world().time().deltaTime);
    transform().setPosition(motor_->position());
    syncedPosition_ = transform().position();
    return flags;
}

// The vertical part of speed is ignored; falling comes from fallSpeed_, which builds up from call
// to call and restarts once the last move touched ground. Gravity is added even then, so a
// standing capsule still presses down and its down pass finds the floor again. With gravity -10
// and dt 0.02, a grounded call moves down 0.004, and the next one, if airborne, 0.008.
bool CharacterController::SimpleMove(Vector3 speed) {
    float dt = world().time().deltaTime;
    if (isGrounded()) fallSpeed_ = {};
    fallSpeed_ += Physics::gravity() * dt;  // the world's gravity, as rigid bodies fall
    Move(Vector3{speed.x, 0, speed.z} * dt + fallSpeed_ * dt);
    return isGrounded();
}

bool CharacterController::isGrounded() const { return motor_ && motor_->isGrounded(); }
CollisionFlags CharacterController::collisionFlags() const {
    return motor_ ? motor_->collisionFlags() : None;
}
Vector3 CharacterController::velocity() const { return motor_ ? motor_->velocity() : Vector3{}; }

void CharacterController::setHeight(float h) {
    shape_.height = h;
    shapeChanged();
}
void CharacterController::setRadius(float r) {
    shape_.radius = r;
    shapeChanged();
}
void CharacterController::setSlopeLimit(float degrees) {
    shape_.slopeLimit = degrees;
    shapeChanged();
}
void CharacterController::setStepOffset(float offset) {
    shape_.stepOffset = offset;
    shapeChanged();
}
void CharacterController::setSkinWidth(float width) {
    shape_.skinWidth = width;
    shapeChanged();
}
void CharacterController::setCharacterShape(const CharacterShape& shape) {
    shape_ = shape;
    // Copied too, since createInScene and rebuildShape overwrite the shape's centre with center().
    center_ = shape.center;
    shapeChanged();
}

}  // namespace physics
