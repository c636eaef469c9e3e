// Collider components: their place in the scene, the shape from their size and the
// transform's scale, and enable/disable with the behaviour.
#include "platform/physics/collider.h"

#include <cassert>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace physics {

// Keeps one entry in the physics scene for a game object's collider, from first successful enable
// to destruction. OnEnable calls createInScene, which builds a description from shapeDesc and the
// transform and stores the scene's id in id_; the setters and OnDisable test that id before they
// touch the scene. Settings are stored on the component first, so those made before the collider
// has joined go in with its creation. OnDisable only switches the entry off, and the next OnEnable
// brings its pose up to date.
PhysicsWorld& Collider::physicsWorld() const { return PhysicsWorld::Of(world()); }

Collider::~Collider() {
    // Without an id nothing was registered, so there is nothing to undo.
    if (!id_.valid()) return;
    if (PhysicsWorld* pw = world().findService<PhysicsWorld>()) {
        pw->remove(this);
        pw->scene().removeCollider(id_);
    }
    // The body holds a plain pointer back, which would dangle after this.
    if (body_) body_->collider_ = nullptr;
    id_ = {};
}

Vector3 Collider::scale() const {
    Vector3 s = transform().lossyScale();
    // Absolute values let a mirrored transform, say scale -2, give the same positive extents as 2.
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

void Collider::createInScene() {
    PhysicsWorld& pw = physicsWorld();
    ColliderDesc d;
    d.shape = shapeDesc();
    d.position = transform().position();
    d.rotation = transform().rotation();
    // A layer outside 0 to 31 falls back to the default, so 40 becomes 0.
    d.layer = gameObject().layer() >= 0 && gameObject().layer() < kLayerCount ? gameObject().layer()
                                                                              : kDefaultLayer;
    d.isTrigger = trigger_;
    d.friction = friction_;
    d.bounciness = bounciness_;
    d.owner = this;
    id_ = pw.scene().addCollider(d);
}

void Collider::OnEnable() {
    if (!id_.valid()) {
        createInScene();
        // A mesh or terrain without usable data gets no id here; the next OnEnable tries again.
        if (!id_.valid()) return;
        syncedPosition_ = transform().position();
        syncedRotation_ = transform().rotation();
        // Read back from the scene, since createInScene may have replaced an out-of-range layer.
        syncedLayer_ = physicsWorld().scene().layer(id_);
        syncedScale_ = transform().lossyScale();
        physicsWorld().add(this);
        // A body that already has a collider keeps it; this one is then not attached.
        if (auto* body = GetComponent<Rigidbody>(); body && !body->collider_) body->attach(this);
        applyRememberedIgnores();
    } else {
        physicsWorld().scene().setEnabled(id_, true);
        // The object may have moved while switched off.
        syncedPosition_ = transform().position();
        // onTransformMoved sends the synced pose, so both values must be refreshed before that
        // call.
        syncedRotation_ = transform().rotation();
        onTransformMoved();
    }
}

void Collider::rememberIgnore(Collider& other, bool ignore) {
    // Dropping the old entry first keeps at most one per pair, and with ignore false this alone
    // cancels the request.
    std::erase_if(ignoreLater_,
                  [&](const engine::Handle<Collider>& h) { return h.get() == &other; });
    if (ignore) ignoreLater_.emplace_back(&other);
}

void Collider::applyRememberedIgnores() {
    // Needs a valid id_, so OnEnable calls it after creation. Entries whose collider is gone or
    // whose pair is now set are erased; the others stay.
    std::erase_if(ignoreLater_, [&](const engine::Handle<Collider>& h) {
        Collider* other = h.get();
        if (!other) return true;
        if (!other->id_.valid()) return false;  // it applies the pair when it joins
        physicsWorld().scene().ignoreCollision(id_, other->id_, true);
        return true;
    });
}

void Collider::OnDisable() {
    if (id_.valid()) physicsWorld().scene().setEnabled(id_, false);
}

void Collider::onTransformMoved() {
    physicsWorld().scene().setPose(id_, syncedPosition_, syncedRotation_);
}

void Collider::rebuildShape() { physicsWorld().scene().setShape(id_, shapeDesc()); }

void Collider::shapeChanged() {
    if (id_.valid()) rebuildShape();
}

void Collider::setTrigger(bool trigger) {
    trigger_ = trigger;
    if (id_.valid()) physicsWorld().scene().setTrigger(id_, trigger);
}

void Collider::setCenter(Vector3 center) {
    center_ = center;
    shapeChanged();
}

void Collider::setMaterial(float friction, float bounciness) {
    friction_ = friction;
    bounciness_ = bounciness;
    if (id_.valid()) physicsWorld().scene().setMaterial(id_, friction, bounciness);
}

// --- Box, sphere, capsule, mesh ---

void BoxCollider::setSize(Vector3 size) {
    size_ = size;
    shapeChanged();
}
ShapeDesc BoxCollider::shapeDesc() const {
    Vector3 s = scale();
    Vector3 half = Vector3::Scale(size_, s) * 0.5f;
    // Half extents never fall below 0.001: size 1 with scale 0 on an axis gives 0.001, not a flat
    // box.
    return ShapeDesc::Box(
        {std::max(half.x, 1e-3f), std::max(half.y, 1e-3f), std::max(half.z, 1e-3f)},
        Vector3::Scale(center(), s));
}

void SphereCollider::setRadius(float radius) {
    radius_ = radius;
    shapeChanged();
}
ShapeDesc SphereCollider::shapeDesc() const {
    Vector3 s = scale();
    // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, 3, 2) becomes
    // 1.5.
    float k = std::max({s.x, s.y, s.z});
    return ShapeDesc::Sphere(std::max(radius_ * k, 1e-3f), Vector3::Scale(center(), s));
}

void CapsuleCollider::setRadius(float radius) {
    radius_ = radius;
    shapeChanged();
}
void CapsuleCollider::setHeight(float height) {
    height_ = height;
    shapeChanged();
}
ShapeDesc CapsuleCollider::shapeDesc() const {
    Vector3 s = scale();
    float r = std::max(radius_ * std::max(s.x, s.z), 1e-3f);
    // The total height is at least the two caps: radius 0.5, height 2 and a y scale of 0.25 give
    // 0.5, raised to 1.
    float h = std::max(height_ * s.y, 2 * r);
    return ShapeDesc::Capsule(r, h, Vector3::Scale(center(), s));
}

void MeshCollider::setMesh(std::shared_ptr<const TriangleMesh> mesh) {
    mesh_ = std::move(mesh);
    // In the scene the shape is replaced; while inactive shapeChanged does nothing and a later
    // OnEnable picks the mesh up.
    if (id_.valid() || !isActiveAndEnabled()) {
        shapeChanged();
    } else {
        // Enabled before it had triangles: it joins the scene now.
        OnEnable();
    }
}
ShapeDesc MeshCollider::shapeDesc() const { return ShapeDesc::Mesh(mesh_); }
void MeshCollider::createInScene() {
    // A mesh collider without usable triangles stays out of the scene until it gets some.
    if (!mesh_ || !mesh_->validate().empty()) return;
    Collider::createInScene();
}

void TerrainCollider::setData(std::shared_ptr<const HeightfieldData> data) {
    data_ = std::move(data);
    // Same choice as for a mesh: rebuild if present, wait if inactive, otherwise join now.
    if (id_.valid() || !isActiveAndEnabled()) {
        shapeChanged();
    } else {
        OnEnable();
    }
}
ShapeDesc TerrainCollider::shapeDesc() const { return ShapeDesc::Heightfield(data_); }
void TerrainCollider::createInScene() {
    if (!data_ || !data_->validate().empty()) return;
    Collider::createInScene();
}

}  // namespace physics
