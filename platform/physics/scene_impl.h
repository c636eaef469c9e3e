// Private to platform/physics: the Bullet objects behind PhysicsScene. Never include this
// from another folder; Bullet headers stay inside this library's .cpp files.
#pragma once

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "platform/physics/box_triangle_contact.h"
#include "platform/physics/physics_scene.h"
#include "platform/physics/static_ray_index.h"

namespace physics {

inline btVector3 toBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion toBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Vector3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quaternion fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

struct ColliderRecord {
    std::uint32_t generation = 1;
    bool used = false;
    ColliderId id{};
    ShapeDesc shapeDesc;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::unique_ptr<btCollisionShape> inner;    // the primitive or mesh
    std::unique_ptr<btCompoundShape> compound;  // wraps inner when the shape has an offset
    // Bullet centres a height field on its middle; the owner's origin is the grid's corner.
    btVector3 objectOffset{0, 0, 0};
    std::unique_ptr<btCollisionObject> object;  // a btRigidBody when the collider has a body
    int layer = kDefaultLayer;
    bool trigger = false;
    bool enabled = true;
    bool inWorld = false;
    BodyKind kind = BodyKind::Static;
    BodyDesc body;
    float friction = 0.6f;
    float bounciness = 0.0f;
    Collider* owner = nullptr;
    Vector3 velocityBeforeStep{};
    bool inRayIndex = false;  // rays find it through the static index, not the library
    bool moved = false;       // a static collider that moves stays out of the index

    btCollisionShape* shape() const { return compound ? compound.get() : inner.get(); }
    btRigidBody* rigid() const {
        return kind == BodyKind::Static ? nullptr : static_cast<btRigidBody*>(object.get());
    }
};

// Pair filter: no static-static pairs, the layer matrix, disabled colliders.
// The Bullet transform of an owner pose, with the shape's object offset.
inline btTransform objectTransform(const ColliderRecord& r, const btTransform& pose) {
    btTransform t = pose;
    t.setOrigin(pose.getOrigin() + pose.getBasis() * r.objectOffset);
    return t;
}
inline btTransform ownerPose(const ColliderRecord& r) {
    btTransform t = r.object->getWorldTransform();
    t.setOrigin(t.getOrigin() - t.getBasis() * r.objectOffset);
    return t;
}

struct PairFilter : btOverlapFilterCallback {
    const std::array<std::uint32_t, kLayerCount>* matrix = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct TouchingPair {
    std::uint64_t key = 0;  // a.index << 32 | b.index with a.index < b.index
    ColliderId a{}, b{};
    bool trigger = false;
    btPersistentManifold* manifold = nullptr;  // valid during the step that found the pair
};

struct PhysicsScene::Impl {
    btDefaultCollisionConfiguration config;
    BoxTriangleContact boxTriangle{
        config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE)};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    std::array<std::uint32_t, kLayerCount> layerMatrix{};

    std::deque<ColliderRecord> records;  // stable addresses: Bullet objects point at them
    std::vector<std::uint32_t> freeSlots;
    mutable StaticRayIndex rayIndex;
    mutable bool rayIndexDirty = true;   // level geometry changed: rebuild the hierarchy
    mutable bool rayOthersDirty = true;  // only bodies, primitives or triggers came or went
    mutable std::vector<const ColliderRecord*> rayOthers;  // in the world but not in the index
    mutable std::vector<const ColliderRecord*>
        rayTriggers;  // the triggers among them, apart: most rays skip them
    std::size_t liveCount = 0;
    std::uint64_t bodiesVersion = 0;

    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    std::vector<std::uint32_t> jointGenerations;

    std::vector<TouchingPair> previous, current;
    std::vector<ContactEvent> events;
    mutable std::vector<const btCollisionObject*>
        sweepCandidates;  // scratch of the controller's sweeps
    std::vector<ContactPoint> contacts;
    float lastStep = 0.02f;

    Impl();
    ColliderRecord* find(ColliderId id);
    const ColliderRecord* find(ColliderId id) const;
    ColliderRecord& get(ColliderId id);
    const ColliderRecord& get(ColliderId id) const;
    void buildShape(ColliderRecord& r, const ShapeDesc& shape);
    void buildObject(ColliderRecord& r, const btTransform& pose);
    void configureBody(ColliderRecord& r);
    void removeJointsOf(ColliderRecord& r);
    void addToWorld(ColliderRecord& r);
    void removeFromWorld(ColliderRecord& r);
    // Wakes the sleeping bodies that touch r (before it goes or changes).
    void wakeTouching(const ColliderRecord& r);
    int groupOf(const ColliderRecord& r) const;
    void collectPairs(bool reportStay);
    // Static meshes and terrain that have never moved: the geometry the ray index holds.
    static bool indexable(const ColliderRecord& r);
    void touch(const ColliderRecord& r) {
        if (r.shapeDesc.kind == ShapeKind::Mesh || r.shapeDesc.kind == ShapeKind::Heightfield)
            rayIndexDirty = true;
        rayOthersDirty = true;
    }
    void ensureRayIndex() const;
};

// Reads the record of a Bullet object (its user pointer).
inline const ColliderRecord* recordOf(const btCollisionObject* o) {
    return static_cast<const ColliderRecord*>(o->getUserPointer());
}

}  // namespace physics
