// PhysicsScene on Bullet: collider slots, bodies, joints, stepping and the touching-pair diff.
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/physics/scene_impl.h"

namespace physics {
namespace {
// Surfaces meet as authors expect: the average of both materials, so a bouncy grenade
// bounces on a plain floor (Bullet's own default multiplies them).
btScalar averageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    // A bounciness of 0.8 against 0 gives 0.4 here, where a product would give 0 and no bounce at
    // all.
    return (a->getRestitution() + b->getRestitution()) * 0.5f;
}
// Friction is averaged the same way, so a slippery surface with friction 0 still drags at half the
// other side's value.
btScalar averageFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getFriction() + b->getFriction()) * 0.5f;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Filter and set-up

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    // The pair cache asks this when two boxes begin to overlap, not on every step. A change to a
    // collider's kind, layer, trigger flag or enabled flag therefore reaches an existing pair only
    // once the collider is taken out of the world and put back.
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    const ColliderRecord* a = recordOf(o0);
    const ColliderRecord* b = recordOf(o1);
    if (!a || !b) return true;  // the scene's own probe objects
    if (a->kind == BodyKind::Static && b->kind == BodyKind::Static) return false;
    // Without a dynamic body on either side a pair can only report a trigger: kinematic and
    // static colliders never push each other, and their touching sends no collision message.
    if (a->kind != BodyKind::Dynamic && b->kind != BodyKind::Dynamic && !a->trigger && !b->trigger)
        return false;
    if (!a->enabled || !b->enabled) return false;
    // One row per layer, one bit per partner: layers 2 and 5 meet when bit 5 of row 2 is set.
    // setLayerCollision writes both rows, so the order of the two proxies does not matter.
    return ((*matrix)[a->layer] >> b->layer) & 1u;
}

// The filter holds a pointer to this object's own matrix and the world holds a pointer to the
// filter, so an Impl has to stay at one address for its whole life.
PhysicsScene::Impl::Impl() {
    // All bits set: every layer meets every other until setLayerCollision clears a bit.
    layerMatrix.fill(0xFFFFFFFFu);
    filter.matrix = &layerMatrix;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(btVector3(0, -9.81f, 0));
    // Static colliders only move when told to; their boxes are refreshed then, not every step.
    world.setForceUpdateAllAabbs(false);
    // Boxes that move meet the level's triangles by separating axes (see configureBody).
    world.getDispatchInfo().m_enableSatConvex = true;
    // Replaces Bullet's algorithm for a box as the first shape and a triangle as the second. The
    // triangles of a mesh or height field reach the dispatcher one by one under this shape type.
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE,
                                           &boxTriangle);
    // These two callbacks are Bullet globals, so they apply to every Bullet world in the process
    // and not just to this scene.
    gCalculateCombinedRestitutionCallback = &averageRestitution;
    gCalculateCombinedFrictionCallback = &averageFriction;
}

// Returns null for an id that is invalid, out of range or stale. A slot is reused after removal,
// so the index alone proves nothing; the generation must match as well.
ColliderRecord* PhysicsScene::Impl::find(ColliderId id) {
    if (!id.valid() || id.index >= records.size()) return nullptr;
    ColliderRecord& r = records[id.index];
    return (r.used && r.generation == id.generation) ? &r : nullptr;
}
const ColliderRecord* PhysicsScene::Impl::find(ColliderId id) const {
    return const_cast<Impl*>(this)->find(id);
}
// For callers that require a live collider: the id must resolve, and this is checked by the assert
// alone. Calls that may meet a stale id, such as removeCollider and owner, use find instead.
ColliderRecord& PhysicsScene::Impl::get(ColliderId id) {
    ColliderRecord* r = find(id);
    assert(r && "physics: the collider id is stale or was never added");
    return *r;
}
const ColliderRecord& PhysicsScene::Impl::get(ColliderId id) const {
    return const_cast<Impl*>(this)->get(id);
}

// Replaces the record's shape and keeps the description it came from. The old shapes are freed
// here, so no object in the world may still be using them; setShape takes the collider out first
// for that reason.
void PhysicsScene::Impl::buildShape(ColliderRecord& r, const ShapeDesc& s) {
    // Freed from the outside in: the compound points at the inner shape, and a mesh shape points
    // at the triangle array.
    r.compound.reset();
    r.inner.reset();
    r.meshArray.reset();
    // Later decisions read the kind, mesh and height field from this stored copy, among them
    // configureBody, indexable and ensureRayIndex.
    r.shapeDesc = s;
    // Cleared for every shape; the height field alone sets an offset below.
    r.objectOffset = btVector3(0, 0, 0);
    switch (s.kind) {
        case ShapeKind::Box:
            r.inner = std::make_unique<btBoxShape>(toBt(s.halfExtents));
            break;
        case ShapeKind::Sphere:
            r.inner = std::make_unique<btSphereShape>(s.radius);
            break;
        case ShapeKind::Capsule: {
            // Bullet measures a capsule between the centres of its two caps, while the description
            // gives the full height. Height 2 with radius 0.5 leaves a cylinder of 1; a height
            // under two radii is clamped to 0, which leaves a sphere.
            float cylinder = std::max(0.0f, s.height - 2.0f * s.radius);
            r.inner = std::make_unique<btCapsuleShape>(s.radius, cylinder);
            break;
        }
        case ShapeKind::Mesh: {
            assert(s.mesh && s.mesh->triangleCount() > 0 &&
                   "physics: a mesh collider needs triangles");
            const TriangleMesh& m = *s.mesh;
            // Bullet reads indices and vertices in place through these pointers. The mesh's arrays
            // must outlive the shape and must not be reallocated while it exists.
            btIndexedMesh part;
            part.m_numTriangles = static_cast<int>(m.triangleCount());
            part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m.indices.data());
            part.m_triangleIndexStride = 3 * sizeof(std::uint32_t);
            part.m_numVertices = static_cast<int>(m.vertices.size());
            part.m_vertexBase = reinterpret_cast<const unsigned char*>(m.vertices.data());
            // The stride is the size of the whole vertex struct, and Bullet takes the first three
            // floats at each step as x, y and z.
            part.m_vertexStride = sizeof(Vector3);
            part.m_indexType = PHY_INTEGER;
            part.m_vertexType = PHY_FLOAT;
            r.meshArray = std::make_unique<btTriangleIndexVertexArray>();
            r.meshArray->addIndexedMesh(part, PHY_INTEGER);
            // The two flags ask for a quantized bounding hierarchy and for it to be built at once,
            // so creating a mesh collider costs time in proportion to its triangles.
            r.inner = std::make_unique<btBvhTriangleMeshShape>(r.meshArray.get(), true, true);
            break;
        }
        case ShapeKind::Heightfield: {
            assert(s.heightfield && s.heightfield->validate().empty() &&
                   "physics: a broken height field");
            const HeightfieldData& h = *s.heightfield;
            float lo = h.minHeight(), hi = h.maxHeight();
            if (hi - lo < 1e-3f) hi = lo + 1e-3f;  // a flat field still needs a height range
            // The 1 makes y the up axis. As with meshes, the heights are not copied, so the array
            // has to live as long as the shape.
            auto terrain = std::make_unique<btHeightfieldTerrainShape>(
                h.columns, h.rows, h.heights.data(), lo, hi, 1, false);
            // Bullet spaces the samples one unit apart; scaling x and z by the cell size stretches
            // the grid while the heights stay as given.
            terrain->setLocalScaling(btVector3(h.cellSize, 1, h.cellSize));
            terrain->buildAccelerator(4);
            // Bullet centres a height field on its own origin, in height too, whereas the owner's
            // pose marks the first sample at height 0. With 5 columns of cell size 2 and heights
            // from 0 to 10, the object sits 4 along x and 5 up from the owner.
            r.objectOffset = btVector3((h.columns - 1) * h.cellSize * 0.5f, (lo + hi) * 0.5f,
                                       (h.rows - 1) * h.cellSize * 0.5f);
            r.inner = std::move(terrain);
            break;
        }
    }
    // Meshes and height fields ignore the centre; their data already says where they lie.
    if (s.center != Vector3{} && s.kind != ShapeKind::Mesh && s.kind != ShapeKind::Heightfield) {
        // Bullet's primitives are centred on their origin, so an off-centre one is wrapped in a
        // compound with a single child. The compound does not own the child: inner does, and must
        // outlive it.
        r.compound = std::make_unique<btCompoundShape>(false, 1);
        btTransform local = btTransform::getIdentity();
        local.setOrigin(toBt(s.center));
        r.compound->addChildShape(local, r.inner.get());
    }
}

// Applies kind, mass, damping and sweep settings to a rigid body that already exists, so a body
// can change kind or shape without its joints losing it. The shape must be attached and the body
// out of the world when this runs.
void PhysicsScene::Impl::configureBody(ColliderRecord& r) {
    auto* body = static_cast<btRigidBody*>(r.object.get());
    bool dynamic = r.kind == BodyKind::Dynamic;
    // Bullet treats a mass of 0 as immovable, so a dynamic body gets at least 1e-4, while a
    // kinematic one gets exactly 0.
    float mass = dynamic ? std::max(r.body.mass, 1e-4f) : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (dynamic) r.shape()->calculateLocalInertia(mass, inertia);
    // A moving box against mesh triangles: the default convex test can pick the wrong side
    // of a flat floor and let the box sink through it; with its faces known, the box is
    // clipped against each triangle instead. Only moving boxes need it (boxes meet boxes by
    // their own test), and a box's faces are worked out once.
    if (dynamic && r.shapeDesc.kind == ShapeKind::Box) {
        // Taken from inner and not from shape(), which may be the compound around an off-centre
        // box.
        auto* box = static_cast<btBoxShape*>(r.inner.get());
        if (!box->getConvexPolyhedron()) boxTriangle.giveFaces(*box);
    }
    body->setMassProps(mass, inertia);
    body->updateInertiaTensor();
    body->setDamping(std::clamp(r.body.drag, 0.0f, 1.0f),
                     std::clamp(r.body.angularDrag, 0.0f, 1.0f));
    // Read after setMassProps, because that call itself sets or clears the static flag according
    // to the mass. The trigger flag passes through untouched.
    int flags = body->getCollisionFlags();
    if (dynamic) {
        flags &= ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        body->setCollisionFlags(flags);
        body->forceActivationState(ACTIVE_TAG);
        body->setDeactivationTime(0);
        body->setRollingFriction(r.body.rollingFriction);
        body->setSpinningFriction(r.body.rollingFriction);
        // The body is swept once it moves further than half its bounding radius in a step, using a
        // sphere of 0.4 of that radius. For a radius of 0.1 that means a threshold of 0.05 and a
        // sphere of 0.04.
        if (r.body.continuous) {
            btVector3 c;
            btScalar radius;
            r.shape()->getBoundingSphere(c, radius);
            body->setCcdMotionThreshold(radius * 0.5f);
            body->setCcdSweptSphereRadius(radius * 0.4f);
        } else {
            // A threshold of 0 switches the sweep off; it must be written, since the body may have
            // been continuous before.
            body->setCcdMotionThreshold(0);
        }
    } else {
        // Zero mass made setMassProps mark the body static, and that mark has to go for Bullet to
        // treat it as kinematic.
        body->setCollisionFlags((flags | btCollisionObject::CF_KINEMATIC_OBJECT) &
                                ~btCollisionObject::CF_STATIC_OBJECT);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        // A kinematic body is kept awake for good, so bodies that touch it respond when its owner
        // moves it.
        body->forceActivationState(DISABLE_DEACTIVATION);
    }
}

void PhysicsScene::Impl::removeJointsOf(ColliderRecord& r) {
    // Slots are emptied and never erased, since a joint id contains its slot number. Raising the
    // generation makes the removed joint's id stale before the slot is used again.
    for (std::size_t i = 0; i < joints.size(); ++i) {
        auto& j = joints[i];
        if (j && (&j->getRigidBodyA() == r.object.get() || &j->getRigidBodyB() == r.object.get())) {
            world.removeConstraint(j.get());
            j.reset();
            ++jointGenerations[i];
        }
    }
}

int PhysicsScene::Impl::groupOf(const ColliderRecord& r) const {
    // Layer 3 gives 8. The shift is done unsigned so that the highest layer can use the top bit.
    return static_cast<int>(1u << r.layer);
}

// Creates the Bullet object for the record's current kind and places it at the owner's pose. The
// old object, if there is one, must already be out of the world and free of joints, because it is
// destroyed when this returns.
void PhysicsScene::Impl::buildObject(ColliderRecord& r, const btTransform& pose) {
    // A collider that gains or loses its body gets a new library object: its ignored pairs
    // move over to it, on both sides, or they would be lost. Every partner in the list is
    // live: a removed collider takes itself out of its partners' lists.
    std::vector<btCollisionObject*> ignored;
    std::unique_ptr<btCollisionObject> previous = std::move(r.object);
    if (previous) {
        // Walked from the back, because each call may shorten a list and partners are gathered as
        // we go.
        for (int i = previous->getNumObjectsWithoutCollision(); i-- > 0;) {
            auto* other = const_cast<btCollisionObject*>(previous->getObjectWithoutCollision(i));
            other->setIgnoreCollisionCheck(previous.get(), false);
            ignored.push_back(other);
        }
    }
    if (r.kind == BodyKind::Static) {
        // A static collider is a plain collision object and not a rigid body, so rigid() is what
        // tells the two cases apart elsewhere.
        r.object = std::make_unique<btCollisionObject>();
        r.object->setCollisionShape(r.shape());
        r.object->setWorldTransform(objectTransform(r, pose));
        // Static colliders count as asleep: a sleeping body lying on one needs no contact
        // updates, and their boxes change only when they are moved (setPose).
        r.object->setActivationState(ISLAND_SLEEPING);
    } else {
        // Built with mass 0 and no motion state; configureBody then sets the real mass and inertia
        // from the record.
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, r.shape(), btVector3(0, 0, 0));
        info.m_startWorldTransform = objectTransform(r, pose);
        auto body = std::make_unique<btRigidBody>(info);
        r.object = std::move(body);
        configureBody(r);
    }
    // The object leads back to its record through this pointer, in step among others. Records must
    // therefore keep their addresses when more are added.
    r.object->setUserPointer(&r);
    r.object->setFriction(r.friction);
    r.object->setRestitution(r.bounciness);
    int flags = r.object->getCollisionFlags();
    if (r.trigger)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    else
        flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    r.object->setCollisionFlags(flags);
    for (btCollisionObject* other : ignored) {
        // Registered on both objects again, because finding the partners later relies on each list
        // naming the other side.
        r.object->setIgnoreCollisionCheck(other, true);
        other->setIgnoreCollisionCheck(r.object.get(), true);
    }
}

// Does nothing for a disabled collider or one already in the world, so callers can take a collider
// out, change it and call this without further checks.
void PhysicsScene::Impl::addToWorld(ColliderRecord& r) {
    if (r.inWorld || !r.enabled) return;
    if (btRigidBody* body = r.rigid()) {
        // All bits are set in group and mask, which leaves the decision about pairs to PairFilter.
        world.addRigidBody(body, -1, -1);
        if (r.kind == BodyKind::Dynamic) {
            // Adding a body makes Bullet give it the world's gravity, so the collider's own choice
            // has to be written afterwards.
            body->setGravity(r.body.useGravity ? world.getGravity() : btVector3(0, 0, 0));
        }
    } else {
        world.addCollisionObject(r.object.get(), -1, -1);
    }
    r.inWorld = true;
    // Moves on whenever a collider enters or leaves the world and whenever setBody runs, so a
    // caller can compare numbers to learn that its list of bodies is out of date.
    ++bodiesVersion;
    touch(r);
}

void PhysicsScene::Impl::wakeTouching(const ColliderRecord& r) {
    // The broadphase's pairs, not the dispatcher's manifolds: a step's predictive contacts
    // stay in the dispatcher until the next step, and may name an object removed since.
    // A pair is dropped with either of its objects, so both sides here are live.
    const btBroadphaseProxy* proxy = r.object->getBroadphaseHandle();
    // No proxy means the object is not in the broadphase and has no pairs to wake.
    if (!proxy) return;
    const btBroadphasePairArray& pairs = world.getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const btBroadphasePair& p = pairs[i];
        // Picks the far side of the pair, or null when the pair does not involve this collider.
        const btBroadphaseProxy* other = p.m_pProxy0 == proxy   ? p.m_pProxy1
                                         : p.m_pProxy1 == proxy ? p.m_pProxy0
                                                                : nullptr;
        if (!other) continue;
        auto* object = static_cast<btCollisionObject*>(other->m_clientObject);
        // Objects without a record are skipped. Forced activation is needed because sleeping
        // bodies would otherwise hang in place once their support has gone.
        if (const ColliderRecord* o = recordOf(object);
            o && o->kind == BodyKind::Dynamic && !object->isActive()) {
            object->activate(true);
        }
    }
}

void PhysicsScene::Impl::removeFromWorld(ColliderRecord& r) {
    if (!r.inWorld) return;
    // What rested on it falls again.
    wakeTouching(r);
    // Removal drops the object's broadphase pairs, which is why the neighbours had to be woken
    // first.
    if (btRigidBody* body = r.rigid())
        world.removeRigidBody(body);
    else
        world.removeCollisionObject(r.object.get());
    r.inWorld = false;
    ++bodiesVersion;
    touch(r);
}

// Decides what may be baked into the ray hierarchy: solid level geometry that has never been
// moved. setPose sets the moved flag on a static collider, and from then on it is kept in the
// short list instead of forcing a rebuild each time it moves.
bool PhysicsScene::Impl::indexable(const ColliderRecord& r) {
    return r.used && r.inWorld && r.enabled && !r.trigger && !r.moved &&
           r.kind == BodyKind::Static &&
           (r.shapeDesc.kind == ShapeKind::Mesh || r.shapeDesc.kind == ShapeKind::Heightfield);
}

// Brings the ray data up to date on demand, in two grades. If only the short lists are dirty they
// are refilled in one pass over the records; if the hierarchy is dirty everything is rebuilt. It
// must run before the index or the lists are read after a change.
void PhysicsScene::Impl::ensureRayIndex() const {
    if (!rayIndexDirty && rayOthersDirty) {
        // Bodies and triggers come and go during a match (grenades, pickups, players): only
        // the short lists change, the level's hierarchy stays.
        rayOthersDirty = false;
        rayOthers.clear();
        rayTriggers.clear();
        for (const ColliderRecord& r : records) {
            // Colliders already in the hierarchy are left out, or a ray would test them twice.
            if (r.used && r.inWorld && !r.inRayIndex)
                (r.trigger ? rayTriggers : rayOthers).push_back(&r);
        }
        return;
    }
    if (!rayIndexDirty) return;
    // A full rebuild refreshes the short lists as well, so both flags are cleared.
    rayIndexDirty = false;
    rayOthersDirty = false;
    rayIndex.clear();
    rayOthers.clear();
    rayTriggers.clear();
    std::vector<btVector3> vertices;
    std::vector<std::uint32_t> indices;
    for (const ColliderRecord& rc : records) {
        // The record is written from a const method: inRayIndex is bookkeeping for the index and
        // does not alter the scene.
        auto& r = const_cast<ColliderRecord&>(rc);
        // Remembered so that the quick path above knows which colliders the hierarchy already
        // covers.
        r.inRayIndex = indexable(r);
        if (!r.inRayIndex) {
            if (r.used && r.inWorld) (r.trigger ? rayTriggers : rayOthers).push_back(&r);
            continue;
        }
        // The owner's pose has no height field offset in it, so samples can be placed from the
        // field's corner with their stored heights.
        btTransform pose = ownerPose(r);
        vertices.clear();
        indices.clear();
        if (r.shapeDesc.kind == ShapeKind::Mesh) {
            for (const Vector3& v : r.shapeDesc.mesh->vertices) vertices.push_back(pose * toBt(v));
            indices = r.shapeDesc.mesh->indices;
        } else {
            const HeightfieldData& h = *r.shapeDesc.heightfield;
            btQuaternion q = pose.getRotation();
            // The w of a rotation is the cosine of half its angle, so this accepts only turns
            // below about 0.16 degrees, about any axis. The absolute value is needed because q and
            // -q are the same rotation.
            if (std::fabs(q.w()) > 1 - 1e-6f) {
                // Upright: walked cell by cell.
                rayIndex.addTerrain(&r, pose.getOrigin().x(), pose.getOrigin().y(),
                                    pose.getOrigin().z(), h.columns, h.rows, h.cellSize, h.heights);
                continue;
            }
            // Turned: its triangles, split as the library splits them.
            for (int row = 0; row < h.rows; ++row) {
                for (int c = 0; c < h.columns; ++c) {
                    // One vertex per sample, row by row, turned and moved into world space.
                    vertices.push_back(pose * btVector3(c * h.cellSize,
                                                        h.heights[row * h.columns + c],
                                                        row * h.cellSize));
                }
            }
            // Matches the order the vertices were pushed in: with 3 columns, column 1 of row 2 is
            // vertex 7.
            auto at = [&](int c, int row) {
                return static_cast<std::uint32_t>(row * h.columns + c);
            };
            for (int row = 0; row + 1 < h.rows; ++row) {
                for (int c = 0; c + 1 < h.columns; ++c) {
                    // Each cell gives two triangles that share the diagonal from (c, row + 1) to
                    // (c + 1, row), both wound to face up. A field of 3 by 3 samples has 4 cells
                    // and so 8 triangles.
                    indices.insert(indices.end(), {at(c, row), at(c, row + 1), at(c + 1, row)});
                    indices.insert(indices.end(),
                                   {at(c + 1, row), at(c, row + 1), at(c + 1, row + 1)});
                }
            }
        }
        rayIndex.addTriangles(&r, vertices, indices);
    }
    // Built once, after every collider has been added.
    rayIndex.build();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Colliders

PhysicsScene::PhysicsScene() : impl_(std::make_unique<Impl>()) {}

// Joints go first because Bullet's constraints refer to their bodies. Each must leave the world
// before it is destroyed, and the colliders follow while the world still exists.
PhysicsScene::~PhysicsScene() {
    for (auto& j : impl_->joints) {
        if (j) impl_->world.removeConstraint(j.get());
    }
    impl_->joints.clear();
    for (ColliderRecord& r : impl_->records) {
        if (r.used) impl_->removeFromWorld(r);
    }
}

// Takes a free slot or appends one, fills the record, then builds shape, object and world entry in
// that order, as each needs the one before. Every collider starts out static; setBody gives it a
// body afterwards.
ColliderId PhysicsScene::addCollider(const ColliderDesc& desc) {
    assert(desc.layer >= 0 && desc.layer < kLayerCount && "physics: layer out of range");
    std::uint32_t index;
    if (!impl_->freeSlots.empty()) {
        index = impl_->freeSlots.back();
        impl_->freeSlots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(impl_->records.size());
        impl_->records.emplace_back();
    }
    ColliderRecord& r = impl_->records[index];
    r.used = true;
    // The generation was raised when the slot was last freed, so ids of its former collider no
    // longer match.
    r.id = ColliderId{index, r.generation};
    r.layer = desc.layer;
    r.trigger = desc.isTrigger;
    r.enabled = true;
    r.kind = BodyKind::Static;
    r.body = BodyDesc{};
    r.friction = desc.friction;
    r.bounciness = desc.bounciness;
    r.owner = desc.owner;
    impl_->buildShape(r, desc.shape);
    // Normalized here because Bullet expects unit quaternions.
    btTransform pose(toBt(desc.rotation.normalized()), toBt(desc.position));
    impl_->buildObject(r, pose);
    impl_->addToWorld(r);
    ++impl_->liveCount;
    return r.id;
}

void PhysicsScene::removeCollider(ColliderId id) {
    ColliderRecord* r = impl_->find(id);
    // A stale id is accepted quietly, so removing a collider twice does no harm.
    if (!r) return;
    // Joints holding this body go with it.
    if (r->kind != BodyKind::Static) impl_->removeJointsOf(*r);
    impl_->removeFromWorld(*r);
    // Its partners forget it, so that no ignore list ever holds a freed object.
    for (int i = r->object->getNumObjectsWithoutCollision(); i-- > 0;)
        const_cast<btCollisionObject*>(r->object->getObjectWithoutCollision(i))
            ->setIgnoreCollisionCheck(r->object.get(), false);
    // The object goes before the shapes it points at, and the triangle array goes last because the
    // mesh shape reads from it.
    r->object.reset();
    r->compound.reset();
    r->inner.reset();
    r->meshArray.reset();
    r->shapeDesc = ShapeDesc{};
    r->owner = nullptr;
    r->moved = false;
    r->inRayIndex = false;
    r->used = false;
    // Makes every id handed out for this slot stale. When the counter wraps it continues at 1, so
    // 0 is never used again.
    r->generation = r->generation + 1 == 0 ? 1 : r->generation + 1;
    impl_->freeSlots.push_back(id.index);
    --impl_->liveCount;
    // A removed collider leaves its pairs silently: its owner is gone.
    auto gone = [&](const TouchingPair& p) { return p.a == id || p.b == id; };
    // The next step would otherwise find these pairs missing, report an exit and look up an id
    // that no longer resolves.
    std::erase_if(impl_->previous, gone);
}

bool PhysicsScene::contains(ColliderId id) const { return impl_->find(id) != nullptr; }
std::size_t PhysicsScene::colliderCount() const { return impl_->liveCount; }

// Moves the collider at once, without sweeping through what lies between. The rotation is
// normalized, and a height field's offset is added by objectTransform.
void PhysicsScene::setPose(ColliderId id, Vector3 position, Quaternion rotation) {
    ColliderRecord& r = impl_->get(id);
    // The first move of a static collider takes it out of the ray hierarchy's candidates; later
    // moves find the flag set and cost no further rebuild.
    if (r.kind == BodyKind::Static && !r.moved) {
        r.moved = true;
        impl_->touch(r);
    }
    btTransform pose = objectTransform(r, btTransform(toBt(rotation.normalized()), toBt(position)));
    r.object->setWorldTransform(pose);
    // Bullet derives a kinematic body's velocity from the difference between this transform and
    // the current one. Setting both makes the move a jump without speed.
    r.object->setInterpolationWorldTransform(pose);
    if (btRigidBody* body = r.rigid()) {
        if (body->getMotionState()) body->getMotionState()->setWorldTransform(pose);
        if (r.kind == BodyKind::Dynamic) body->activate(true);
    }
    // Static boxes are not refreshed by the step (see Impl's set-up), so the broadphase would keep
    // the old place without this.
    if (r.inWorld) impl_->world.updateSingleAabb(r.object.get());
}

Vector3 PhysicsScene::position(ColliderId id) const {
    return fromBt(ownerPose(impl_->get(id)).getOrigin());
}
Quaternion PhysicsScene::rotation(ColliderId id) const {
    // The offset between owner and object is a pure translation, so the object's rotation is the
    // owner's and needs no correction.
    return fromBt(impl_->get(id).object->getWorldTransform().getRotation());
}

// Swaps the shape while pose, velocities and joints are kept. The collider leaves the world for
// the change and returns only if it was there, so a disabled one stays out.
void PhysicsScene::setShape(ColliderId id, const ShapeDesc& shape) {
    ColliderRecord& r = impl_->get(id);
    bool was = r.inWorld;
    impl_->removeFromWorld(r);
    // Read before buildShape, because a new shape may bring another offset and the owner's
    // position would then be worked out wrongly.
    btTransform pose = ownerPose(r);
    btVector3 v(0, 0, 0), w(0, 0, 0);
    if (btRigidBody* body = r.rigid()) {
        v = body->getLinearVelocity();
        w = body->getAngularVelocity();
    }
    if (btRigidBody* body = r.rigid()) {
        // Bodies keep their Bullet object: joints hold on to it.
        body->setCollisionShape(nullptr);
        // This frees the old shape, which the body has just let go of.
        impl_->buildShape(r, shape);
        body->setCollisionShape(r.shape());
        body->setWorldTransform(objectTransform(r, pose));
        // Inertia, box faces and sweep radii all depend on the shape, so they are worked out
        // again.
        impl_->configureBody(r);
        // Written back because configureBody zeroes the velocities of a kinematic body.
        body->setLinearVelocity(v);
        body->setAngularVelocity(w);
    } else {
        impl_->buildShape(r, shape);
        impl_->buildObject(r, pose);
    }
    if (was) impl_->addToWorld(r);
}

void PhysicsScene::setLayer(ColliderId id, int layer) {
    assert(layer >= 0 && layer < kLayerCount && "physics: layer out of range");
    ColliderRecord& r = impl_->get(id);
    if (r.layer == layer) return;
    r.layer = layer;
    // Re-insert so the broadphase re-runs the pair filter with the new layer.
    if (r.inWorld) {
        impl_->removeFromWorld(r);
        impl_->addToWorld(r);
    }
}
int PhysicsScene::layer(ColliderId id) const { return impl_->get(id).layer; }

void PhysicsScene::setTrigger(ColliderId id, bool trigger) {
    ColliderRecord& r = impl_->get(id);
    if (r.trigger == trigger) return;
    // Re-insert so the broadphase re-runs the pair filter: triggers pair where plain
    // colliders of the same kinds do not.
    bool was = r.inWorld;
    // Taken out before the flag changes, so the old pairs are dropped under the old setting and
    // bodies resting on the collider wake up.
    impl_->removeFromWorld(r);
    r.trigger = trigger;
    impl_->touch(r);
    int flags = r.object->getCollisionFlags();
    if (trigger)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    else
        flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    r.object->setCollisionFlags(flags);
    if (was) impl_->addToWorld(r);
}
bool PhysicsScene::isTrigger(ColliderId id) const { return impl_->get(id).trigger; }

void PhysicsScene::setEnabled(ColliderId id, bool enabled) {
    ColliderRecord& r = impl_->get(id);
    if (r.enabled == enabled) return;
    if (!enabled) {
        impl_->removeFromWorld(r);
        r.enabled = false;
        // No exit is reported for a disabled collider. If it still touches something when it is
        // enabled again, the next step reports a new enter.
        auto gone = [&](const TouchingPair& p) { return p.a == id || p.b == id; };
        std::erase_if(impl_->previous, gone);
    } else {
        // Must be set first, since addToWorld refuses a disabled collider.
        r.enabled = true;
        impl_->addToWorld(r);
    }
}
bool PhysicsScene::isEnabled(ColliderId id) const { return impl_->get(id).enabled; }
Collider* PhysicsScene::owner(ColliderId id) const {
    const ColliderRecord* r = impl_->find(id);
    return r ? r->owner : nullptr;
}

// Kept in the record as well as on the object, because buildObject copies the values to a new
// object when the collider gains or loses its body.
void PhysicsScene::setMaterial(ColliderId id, float friction, float bounciness) {
    ColliderRecord& r = impl_->get(id);
    r.friction = friction;
    r.bounciness = bounciness;
    r.object->setFriction(friction);
    r.object->setRestitution(bounciness);
}

void PhysicsScene::ignoreCollision(ColliderId a, ColliderId b, bool ignore) {
    ColliderRecord* ra = impl_->find(a);
    ColliderRecord* rb = impl_->find(b);
    // Stale ids and a collider paired with itself are passed over without complaint.
    if (!ra || !rb || ra == rb) return;
    // Both lists must name the other side: buildObject and removeCollider look through one
    // object's list to find the partners they have to update.
    ra->object->setIgnoreCollisionCheck(rb->object.get(), ignore);
    rb->object->setIgnoreCollisionCheck(ra->object.get(), ignore);
    if (ignore) {
        // Drop the pair now so neither a contact nor a late exit is reported for it.
        if (ra->inWorld && rb->inWorld) {
            impl_->world.getPairCache()->removeOverlappingPair(ra->object->getBroadphaseHandle(),
                                                               rb->object->getBroadphaseHandle(),
                                                               &impl_->dispatcher);
        }
        // Stored pairs have the lower slot index in a, while the caller may pass the two in either
        // order.
        auto pair = [&](const TouchingPair& p) {
            return (p.a == a && p.b == b) || (p.a == b && p.b == a);
        };
        std::erase_if(impl_->previous, pair);
    }
}

void PhysicsScene::setLayerCollision(int la, int lb, bool collide) {
    assert(la >= 0 && la < kLayerCount && lb >= 0 && lb < kLayerCount);
    // Changes one direction only, so it is called twice: for layers 2 and 5 it touches bit 5 of
    // row 2 and bit 2 of row 5.
    auto set = [&](int x, int y) {
        if (collide)
            impl_->layerMatrix[x] |= 1u << y;
        else
            impl_->layerMatrix[x] &= ~(1u << y);
    };
    set(la, lb);
    set(lb, la);
    // Existing broadphase pairs were filtered under the old matrix: rebuild them.
    for (ColliderRecord& r : impl_->records) {
        // Everything on either layer is taken out and put back, which also wakes the dynamic
        // bodies around it. That suits set-up better than a change on every frame.
        if (r.used && r.inWorld && (r.layer == la || r.layer == lb)) {
            impl_->removeFromWorld(r);
            impl_->addToWorld(r);
        }
    }
}
bool PhysicsScene::layerCollision(int la, int lb) const {
    return (impl_->layerMatrix[la] >> lb) & 1u;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Bodies

void PhysicsScene::setBody(ColliderId id, const BodyDesc& desc) {
    // Turns a collider static, kinematic or dynamic. Between the two kinds with a body the Bullet
    // object is kept; gaining or losing the body needs a new object, and losing it ends the
    // joints.
    ColliderRecord& r = impl_->get(id);
    assert(!(desc.kind == BodyKind::Dynamic &&
             (r.shapeDesc.kind == ShapeKind::Mesh || r.shapeDesc.kind == ShapeKind::Heightfield)) &&
           "physics: mesh and height field colliders cannot be dynamic");
    bool was = r.inWorld;
    impl_->removeFromWorld(r);
    // Pose and velocities are read while the old object still exists.
    btTransform pose = ownerPose(r);
    btVector3 v(0, 0, 0), w(0, 0, 0);
    if (btRigidBody* body = r.rigid()) {
        v = body->getLinearVelocity();
        w = body->getAngularVelocity();
    }
    bool hadBody = r.kind != BodyKind::Static;
    r.kind = desc.kind;
    r.body = desc;
    // Counted here as well, since a collider outside the world passes through removal and
    // insertion without raising the number.
    ++impl_->bodiesVersion;
    if (hadBody && desc.kind != BodyKind::Static) {
        // Kinematic and dynamic swap in place, so joints keep their bodies.
        impl_->configureBody(r);
    } else {
        // The joints refer to the body that buildObject is about to destroy, so they must go
        // first.
        if (hadBody) impl_->removeJointsOf(r);
        impl_->buildObject(r, pose);
    }
    // A dynamic body keeps the speed it had before the change, while a kinematic one stays at the
    // zero that configureBody gave it.
    if (btRigidBody* body = r.rigid(); body && desc.kind == BodyKind::Dynamic) {
        body->setLinearVelocity(v);
        body->setAngularVelocity(w);
    }
    if (was) impl_->addToWorld(r);
}

BodyKind PhysicsScene::bodyKind(ColliderId id) const { return impl_->get(id).kind; }

// A static collider has no rigid body and reports zero.
Vector3 PhysicsScene::velocity(ColliderId id) const {
    const btRigidBody* b = impl_->get(id).rigid();
    return b ? fromBt(b->getLinearVelocity()) : Vector3{};
}
void PhysicsScene::setVelocity(ColliderId id, Vector3 v) {
    if (btRigidBody* b = impl_->get(id).rigid()) {
        b->setLinearVelocity(toBt(v));
        // A sleeping body would ignore its new velocity, so it is woken.
        b->activate(true);
    }
}
Vector3 PhysicsScene::angularVelocity(ColliderId id) const {
    const btRigidBody* b = impl_->get(id).rigid();
    return b ? fromBt(b->getAngularVelocity()) : Vector3{};
}
void PhysicsScene::setAngularVelocity(ColliderId id, Vector3 w) {
    if (btRigidBody* b = impl_->get(id).rigid()) {
        b->setAngularVelocity(toBt(w));
        b->activate(true);
    }
}

namespace {
// Bullet keeps forces until the step and impulses at once; the four modes map onto those.
void applyLinear(btRigidBody& b, const btVector3& f, const btVector3& rel, ForceMode mode,
                 bool atPoint) {
    // Recovered from the inverse mass Bullet stores; 0 there means an immovable body and gives 0
    // instead of a division by zero.
    float mass = b.getInvMass() > 0 ? 1.0f / b.getInvMass() : 0.0f;
    switch (mode) {
        case ForceMode::Force:
            atPoint ? b.applyForce(f, rel) : b.applyCentralForce(f);
            break;
        // Scaled by mass so that the result does not depend on it: 3 on a body of mass 2 becomes a
        // force of 6 and accelerates it by 3.
        case ForceMode::Acceleration:
            atPoint ? b.applyForce(f * mass, rel) : b.applyCentralForce(f * mass);
            break;
        case ForceMode::Impulse:
            atPoint ? b.applyImpulse(f, rel) : b.applyCentralImpulse(f);
            break;
        // An impulse of mass times the wanted change: 3 on a body of mass 2 becomes an impulse of
        // 6 and adds 3 to its speed.
        case ForceMode::VelocityChange:
            atPoint ? b.applyImpulse(f * mass, rel) : b.applyCentralImpulse(f * mass);
            break;
    }
    b.activate(true);
}
}  // namespace

void PhysicsScene::addForce(ColliderId id, Vector3 force, ForceMode mode) {
    ColliderRecord& r = impl_->get(id);
    if (r.kind != BodyKind::Dynamic) return;
    applyLinear(*r.rigid(), toBt(force), btVector3(0, 0, 0), mode, false);
}

void PhysicsScene::addForceAtPosition(ColliderId id, Vector3 force, Vector3 point, ForceMode mode) {
    ColliderRecord& r = impl_->get(id);
    if (r.kind != BodyKind::Dynamic) return;
    btRigidBody& b = *r.rigid();
    // Bullet wants the point relative to the centre of mass, in world axes. This lever arm is what
    // turns part of the push into spin.
    btVector3 rel = toBt(point) - b.getCenterOfMassPosition();
    applyLinear(b, toBt(force), rel, mode, true);
}

void PhysicsScene::addTorque(ColliderId id, Vector3 torque, ForceMode mode) {
    ColliderRecord& r = impl_->get(id);
    if (r.kind != BodyKind::Dynamic) return;
    btRigidBody& b = *r.rigid();
    btVector3 t = toBt(torque);
    switch (mode) {
        case ForceMode::Force:
            b.applyTorque(t);
            break;
        case ForceMode::Acceleration:
            // Inverting the inverse tensor gives the inertia in world axes, and inertia times
            // angular acceleration is the torque. It plays the part that mass plays in
            // applyLinear.
            b.applyTorque(b.getInvInertiaTensorWorld().inverse() * t);
            break;
        case ForceMode::Impulse:
            b.applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            b.applyTorqueImpulse(b.getInvInertiaTensorWorld().inverse() * t);
            break;
    }
    b.activate(true);
}

// Pushes a body away from a point, with a strength that falls in a straight line to zero at the
// radius. The push goes through the centre of mass, so it adds no spin.
void PhysicsScene::addExplosionForce(ColliderId id, float force, Vector3 center, float radius,
                                     float upwardsModifier, ForceMode mode) {
    ColliderRecord& r = impl_->get(id);
    if (r.kind != BodyKind::Dynamic || radius <= 0.0f) return;
    btRigidBody& b = *r.rigid();
    btVector3 com = b.getCenterOfMassPosition();
    // Lowering the origin tilts the push upwards. A body 2 to the side of the blast with a
    // modifier of 2 is pushed up at 45 degrees; the lowered point is also the one the distance is
    // measured from.
    btVector3 origin = toBt(center) - btVector3(0, upwardsModifier, 0);
    // Distance to the body's surface, approximated by its bounding sphere.
    btVector3 c;
    btScalar bound;
    r.shape()->getBoundingSphere(c, bound);
    btVector3 toBody = com - origin;
    float dist = std::max(0.0f, static_cast<float>(toBody.length()) - static_cast<float>(bound));
    if (dist >= radius) return;
    // A body right on the origin has no direction of its own and is sent straight up.
    btVector3 dir = toBody.length2() > 1e-8f ? toBody.normalized() : btVector3(0, 1, 0);
    // A body 3 away with a bounding radius of 1 counts as 2 away; with a blast radius of 8 it
    // receives 1 - 2/8, or 0.75 of the force.
    float scale = 1.0f - dist / radius;
    applyLinear(b, dir * (force * scale), btVector3(0, 0, 0), mode, false);
}

void PhysicsScene::setUseGravity(ColliderId id, bool use) {
    ColliderRecord& r = impl_->get(id);
    // Stored even when there is no dynamic body, because addToWorld applies it when one enters the
    // world.
    r.body.useGravity = use;
    if (btRigidBody* b = r.rigid(); b && r.kind == BodyKind::Dynamic) {
        b->setGravity(use ? impl_->world.getGravity() : btVector3(0, 0, 0));
        b->activate(true);
    }
}

float PhysicsScene::mass(ColliderId id) const {
    const ColliderRecord& r = impl_->get(id);
    return r.kind == BodyKind::Dynamic ? r.body.mass : 0.0f;
}

bool PhysicsScene::isSleeping(ColliderId id) const {
    const ColliderRecord& r = impl_->get(id);
    // The kind is checked because static colliders are marked as sleeping inside Bullet and would
    // otherwise be reported as asleep.
    return r.kind == BodyKind::Dynamic && !r.object->isActive();
}
void PhysicsScene::wakeUp(ColliderId id) {
    ColliderRecord& r = impl_->get(id);
    if (r.kind == BodyKind::Dynamic) r.object->activate(true);
}

std::uint64_t PhysicsScene::bodiesVersion() const { return impl_->bodiesVersion; }

Vector3 PhysicsScene::gravity() const { return fromBt(impl_->world.getGravity()); }
void PhysicsScene::setGravity(Vector3 g) {
    impl_->world.setGravity(toBt(g));
    for (ColliderRecord& r : impl_->records) {
        if (r.used && r.kind == BodyKind::Dynamic && r.body.useGravity)
            r.rigid()->setGravity(toBt(g));
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Joints

namespace {
// Joint ids carry their slot's generation, so a stale id never removes a later joint.
constexpr int kJointSlotBits = 12;

// Adds the joint to the world, takes ownership in the first empty slot and returns the id that
// removeJoint and hasJoint decode.
int storeJoint(PhysicsScene::Impl& impl, std::unique_ptr<btTypedConstraint> joint) {
    // The true stops the two linked bodies from colliding with each other.
    impl.world.addConstraint(joint.get(), true);
    std::size_t slot = impl.joints.size();
    for (std::size_t i = 0; i < impl.joints.size(); ++i) {
        if (!impl.joints[i]) {
            slot = i;
            break;
        }
    }
    if (slot == impl.joints.size()) {
        assert(slot < (1u << kJointSlotBits) && "physics: too many joints");
        impl.joints.emplace_back();
        impl.jointGenerations.push_back(1);
    }
    impl.joints[slot] = std::move(joint);
    // The slot fills the low 12 bits and the generation the 19 above them, 31 in all, so an id is
    // never negative. Slot 3 in generation 1 gives 4096 + 3 = 4099.
    return static_cast<int>((impl.jointGenerations[slot] & 0x7FFFF) << kJointSlotBits | slot);
}

// Expresses a world-space joint frame in the body's own space, as Bullet's constraints expect. For
// an unrotated body at x = 1, an anchor at x = 3 becomes x = 2.
btTransform frameAt(const btRigidBody& body, const btVector3& anchor,
                    const btQuaternion& worldFrame) {
    btTransform world(worldFrame, anchor);
    return body.getCenterOfMassTransform().inverse() * world;
}

// Gives a rotation that carries the x axis onto the given axis, which must not be zero.
btQuaternion frameFromAxis(const btVector3& axis) {
    btVector3 x = axis.normalized();
    btVector3 from(1, 0, 0);
    // For an axis opposite to x the shortest arc is undefined, as any perpendicular axis would do;
    // half a turn about y is chosen.
    if (x.dot(from) < -0.9999f) return btQuaternion(btVector3(0, 1, 0), SIMD_PI);
    return shortestArcQuat(from, x);
}
}  // namespace

int PhysicsScene::addHingeJoint(ColliderId a, ColliderId b, Vector3 anchor, Vector3 axis,
                                float minDeg, float maxDeg) {
    btRigidBody* ra = impl_->get(a).rigid();
    btRigidBody* rb = impl_->get(b).rigid();
    assert(ra && rb && "physics: joints connect two bodies");
    // The hinge turns about the frame's z axis.
    btQuaternion frame = shortestArcQuat(btVector3(0, 0, 1), toBt(axis).normalized());
    // Both frames come from the same world anchor and rotation, so the hinge reads angle 0 in the
    // pose the bodies have now, and the limits count from there.
    auto joint = std::make_unique<btHingeConstraint>(*ra, *rb, frameAt(*ra, toBt(anchor), frame),
                                                     frameAt(*rb, toBt(anchor), frame));
    joint->setLimit(minDeg * SIMD_RADS_PER_DEG, maxDeg * SIMD_RADS_PER_DEG);
    return storeJoint(*impl_, std::move(joint));
}

int PhysicsScene::addConeJoint(ColliderId a, ColliderId b, Vector3 anchor, Vector3 twistAxis,
                               float swingDeg, float twistDeg) {
    btRigidBody* ra = impl_->get(a).rigid();
    btRigidBody* rb = impl_->get(b).rigid();
    assert(ra && rb && "physics: joints connect two bodies");
    // The cone-twist constraint twists about its frame's x axis, so that axis is laid along
    // twistAxis.
    btQuaternion frame = frameFromAxis(toBt(twistAxis));
    auto joint = std::make_unique<btConeTwistConstraint>(
        *ra, *rb, frameAt(*ra, toBt(anchor), frame), frameAt(*rb, toBt(anchor), frame));
    // The same angle for both swing directions makes the cone round.
    joint->setLimit(swingDeg * SIMD_RADS_PER_DEG, swingDeg * SIMD_RADS_PER_DEG,
                    twistDeg * SIMD_RADS_PER_DEG);
    return storeJoint(*impl_, std::move(joint));
}

int PhysicsScene::addFixedJoint(ColliderId a, ColliderId b) {
    btRigidBody* ra = impl_->get(a).rigid();
    btRigidBody* rb = impl_->get(b).rigid();
    assert(ra && rb && "physics: joints connect two bodies");
    btTransform fa = btTransform::getIdentity();
    // Frame a is the body's own origin and frame b is that same place seen from b, so the joint
    // holds the bodies in the relative pose they have at this moment.
    btTransform fb = rb->getCenterOfMassTransform().inverse() * ra->getCenterOfMassTransform();
    auto joint = std::make_unique<btFixedConstraint>(*ra, *rb, fa, fb);
    return storeJoint(*impl_, std::move(joint));
}

void PhysicsScene::removeJoint(int joint) {
    if (joint < 0) return;
    // Takes the id apart again: 4099 gives slot 3 and generation 1.
    std::size_t slot = static_cast<std::size_t>(joint) & ((1u << kJointSlotBits) - 1);
    std::uint32_t generation = static_cast<std::uint32_t>(joint) >> kJointSlotBits;
    // Ids that are out of range, already removed or from an earlier generation are ignored. The
    // stored generation is masked because the id carries only its low 19 bits.
    if (slot >= impl_->joints.size() || !impl_->joints[slot] ||
        (impl_->jointGenerations[slot] & 0x7FFFF) != generation) {
        return;
    }
    impl_->world.removeConstraint(impl_->joints[slot].get());
    impl_->joints[slot].reset();
    ++impl_->jointGenerations[slot];
}

// Turns false without a call to removeJoint when either body's collider is removed or made static,
// as both end the joint.
bool PhysicsScene::hasJoint(int joint) const {
    if (joint < 0) return false;
    std::size_t slot = static_cast<std::size_t>(joint) & ((1u << kJointSlotBits) - 1);
    std::uint32_t generation = static_cast<std::uint32_t>(joint) >> kJointSlotBits;
    return slot < impl_->joints.size() && impl_->joints[slot] &&
           (impl_->jointGenerations[slot] & 0x7FFFF) == generation;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Step and contact changes

void PhysicsScene::step(float dt) {
    impl_->lastStep = dt;
    // Impacts are reported with the velocities bodies had when they met, not after the solver.
    btAlignedObjectArray<btRigidBody*>& bodies = impl_->world.getNonStaticRigidBodies();
    // Colliders without a rigid body are not in this array and keep the value their record holds.
    for (int i = 0; i < bodies.size(); ++i) {
        if (auto* r = static_cast<ColliderRecord*>(bodies[i]->getUserPointer())) {
            r->velocityBeforeStep = fromBt(bodies[i]->getLinearVelocity());
        }
    }
    // One fixed step of exactly dt: the frame loop already runs fixed steps.
    impl_->world.stepSimulation(dt, 0, dt);
    // The library lets every body rest for the same time before it sleeps; a body with a
    // shorter delay has its rest counted faster (a body that moves again restarts at 0).
    for (int i = 0; i < bodies.size(); ++i) {
        auto* r = static_cast<ColliderRecord*>(bodies[i]->getUserPointer());
        btRigidBody* b = bodies[i];
        // Left to Bullet's own timing: bodies whose delay is not shorter than the library's, those
        // already asleep, and those whose rest time is 0 because they are moving.
        if (!r || r->kind != BodyKind::Dynamic || r->body.sleepDelay >= gDeactivationTime ||
            !b->isActive() || b->getDeactivationTime() <= 0)
            continue;
        // Keeps a delay of 0 from dividing by zero.
        float delay = std::max(r->body.sleepDelay, 1e-3f);
        // The step has already counted dt once, so only the rest is added. With a library time of
        // 2 s, a delay of 0.5 s and dt 0.02, this adds 0.06 for 0.08 per step, and 2 is reached
        // after 25 steps, or half a second.
        b->setDeactivationTime(b->getDeactivationTime() + dt * (gDeactivationTime / delay - 1));
    }
    impl_->collectPairs(reportStay);
}

const std::vector<ContactEvent>& PhysicsScene::events() const { return impl_->events; }
const std::vector<ContactPoint>& PhysicsScene::contactPoints() const { return impl_->contacts; }

// Builds the sorted list of touching pairs from the dispatcher's manifolds, then compares it with
// the list of the last step to produce enter, stay and exit events. Events and contact points are
// cleared first, so what events() and contactPoints() return describes the latest step only.
void PhysicsScene::Impl::collectPairs(bool reportStay) {
    current.clear();
    events.clear();
    contacts.clear();
    int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const ColliderRecord* r0 = recordOf(m->getBody0());
        const ColliderRecord* r1 = recordOf(m->getBody1());
        // Manifolds with an object that has no record, or with a disabled collider, bring no
        // event.
        if (!r0 || !r1 || !r0->enabled || !r1->enabled) continue;
        if (!((layerMatrix[r0->layer] >> r1->layer) & 1u)) continue;
        bool touching = false;
        for (int p = 0; p < m->getNumContacts(); ++p) {
            // Bullet keeps contact points for surfaces that are merely close. Only a gap of at
            // most 0.001, or an overlap, counts as touching.
            if (m->getContactPoint(p).getDistance() <= 1e-3f) {
                touching = true;
                break;
            }
        }
        if (!touching) continue;
        TouchingPair pair;
        // The lower slot index always becomes a, so a pair has the same key whichever body Bullet
        // lists first.
        bool swap = r0->id.index > r1->id.index;
        pair.a = swap ? r1->id : r0->id;
        pair.b = swap ? r0->id : r1->id;
        // Slots 7 and 2 become a = 2 and b = 7, with 2 in the high half and 7 in the low half. The
        // generation is not part of the key: removeCollider purges old pairs, so a reused slot
        // cannot be taken for its former collider.
        pair.key = (std::uint64_t(pair.a.index) << 32) | pair.b.index;
        pair.trigger = r0->trigger || r1->trigger;
        pair.manifold = m;
        current.push_back(pair);
    }
    auto byKey = [](const TouchingPair& x, const TouchingPair& y) { return x.key < y.key; };
    // Sorted for two reasons: equal keys must be neighbours for the removal of duplicates, and the
    // walk below needs both lists in the same order.
    std::sort(current.begin(), current.end(), byKey);
    // Compound or mesh pairs can bring more than one manifold per pair.
    current.erase(
        std::unique(current.begin(), current.end(),
                    [](const TouchingPair& x, const TouchingPair& y) { return x.key == y.key; }),
        current.end());

    // Both ids must still resolve, which holds because removing a collider also removes its pairs
    // from the previous list.
    auto emit = [&](const TouchingPair& p, ContactPhase phase) {
        ContactEvent e;
        e.phase = phase;
        e.trigger = p.trigger;
        e.a = p.a;
        e.b = p.b;
        const ColliderRecord& ra = get(p.a);
        const ColliderRecord& rb = get(p.b);
        e.relativeVelocity = ra.velocityBeforeStep - rb.velocityBeforeStep;
        // Triggers and exits carry no contact points.
        if (!p.trigger && phase != ContactPhase::Exit && p.manifold) {
            // The points of all events share one array; an event names its own by a start index
            // and a count.
            e.firstContact = static_cast<std::uint32_t>(contacts.size());
            // Bullet's normal points from its second body towards its first. It is flipped when a
            // is the second, so that a reported normal always points from b towards a.
            bool aIsBody0 = p.manifold->getBody0() == ra.object.get();
            for (int i = 0; i < p.manifold->getNumContacts(); ++i) {
                const btManifoldPoint& cp = p.manifold->getContactPoint(i);
                Vector3 n = fromBt(cp.m_normalWorldOnB);
                contacts.push_back(
                    {fromBt(cp.getPositionWorldOnB()), aIsBody0 ? n : -n, cp.getDistance()});
            }
            e.contactCount = static_cast<std::uint32_t>(contacts.size()) - e.firstContact;
        }
        events.push_back(e);
    };

    // Walk both sorted lists once: new pairs enter, lost pairs exit, kept pairs stay.
    std::size_t i = 0, j = 0;
    // A merge by key. With previous keys 1 and 4 and current keys 1 and 6, it gives a stay for 1,
    // an exit for 4 and an enter for 6, so events come out in key order.
    while (i < current.size() || j < previous.size()) {
        if (j == previous.size() || (i < current.size() && current[i].key < previous[j].key)) {
            emit(current[i++], ContactPhase::Enter);
        } else if (i == current.size() || previous[j].key < current[i].key) {
            TouchingPair lost = previous[j++];
            // This manifold belongs to an earlier step and may since have been freed or reused by
            // Bullet, so it must not be read.
            lost.manifold = nullptr;
            emit(lost, ContactPhase::Exit);
        } else {
            if (reportStay) emit(current[i], ContactPhase::Stay);
            ++i;
            ++j;
        }
    }
    // The current list becomes the one to compare with next time; the old one is kept for its
    // memory and cleared by the next call.
    std::swap(previous, current);
}

}  // namespace physics
