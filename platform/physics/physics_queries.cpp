// PhysicsScene queries: rays, sweeps and overlaps with layer masks and the trigger filter,
// plus the capsule sweep and depenetration the character controller moves with.
#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/physics/scene_impl.h"

namespace physics {
namespace {

struct Filter {
    std::uint32_t mask;
    bool hitTriggers;
    const btCollisionObject* ignore = nullptr;

    bool accepts(const btCollisionObject* o) const {
        if (o == ignore) return false;
        const ColliderRecord* r = recordOf(o);
        if (!r || !r->enabled) return false;
        if (!((mask >> r->layer) & 1u)) return false;
        return hitTriggers || !r->trigger;
    }
};

Filter makeFilter(const PhysicsScene& scene, LayerMask mask, QueryTriggerInteraction t) {
    bool triggers = t == QueryTriggerInteraction::Collide ||
                    (t == QueryTriggerInteraction::UseGlobal && scene.queriesHitTriggers);
    return Filter{mask.value, triggers};
}

void fillHit(RaycastHit& hit, const btCollisionObject* o, const btVector3& point, const btVector3& normal,
             float distance) {
    const ColliderRecord* r = recordOf(o);
    hit.point = fromBt(point);
    hit.normal = fromBt(normal.length2() > 0 ? normal.normalized() : normal);
    hit.distance = distance;
    hit.id = r->id;
    hit.collider = r->owner;
}

struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    Filter filter;
    ClosestRay(const btVector3& from, const btVector3& to, Filter f) : ClosestRayResultCallback(from, to), filter(f) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
};

// Keeps the nearest hit per collider (a mesh reports every triangle the ray crosses).
struct AllRay : btCollisionWorld::RayResultCallback {
    Filter filter;
    btVector3 from, to;
    std::vector<RaycastHit>& hits;
    float length;
    AllRay(const btVector3& f, const btVector3& t, Filter fl, std::vector<RaycastHit>& out)
        : filter(fl), from(f), to(t), hits(out), length(static_cast<float>((t - f).length())) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const btCollisionObject* o = r.m_collisionObject;
        btVector3 normal = normalInWorldSpace ? r.m_hitNormalLocal
                                              : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        btVector3 point = from.lerp(to, r.m_hitFraction);
        float distance = r.m_hitFraction * length;
        const ColliderRecord* rec = recordOf(o);
        for (RaycastHit& h : hits) {
            if (h.id == rec->id) {
                if (distance < h.distance) fillHit(h, o, point, normal, distance);
                return m_closestHitFraction;
            }
        }
        hits.emplace_back();
        fillHit(hits.back(), o, point, normal, distance);
        return m_closestHitFraction;  // keep going: every collider on the line
    }
};

struct ClosestSweep : btCollisionWorld::ClosestConvexResultCallback {
    Filter filter;
    ClosestSweep(const btVector3& from, const btVector3& to, Filter f) : ClosestConvexResultCallback(from, to), filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
};

struct Overlaps : btCollisionWorld::ContactResultCallback {
    Filter filter;
    const btCollisionObject* probe;
    std::vector<ColliderId>* out = nullptr;
    bool any = false;
    Overlaps(Filter f, const btCollisionObject* p) : filter(f), probe(p) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != probe && filter.accepts(o);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (cp.getDistance() > 0) return 0;
        const btCollisionObject* other = w0->getCollisionObject() == probe ? w1->getCollisionObject()
                                                                            : w0->getCollisionObject();
        any = true;
        if (out) {
            ColliderId id = recordOf(other)->id;
            if (std::find(out->begin(), out->end(), id) == out->end()) out->push_back(id);
        }
        return 0;
    }
};

btQuaternion capsuleOrientation(const btVector3& axis) {
    if (axis.length2() < 1e-10f) return btQuaternion::getIdentity();
    btVector3 a = axis.normalized();
    if (a.dot(btVector3(0, 1, 0)) < -0.9999f) return btQuaternion(btVector3(1, 0, 0), SIMD_PI);
    return shortestArcQuat(btVector3(0, 1, 0), a);
}

bool sweep(const PhysicsScene::Impl& impl, const btConvexShape& shape, const btQuaternion& orientation,
           const btVector3& from, Vector3 direction, float maxDistance, Filter filter, RaycastHit& hit) {
    Vector3 dir = direction.normalized();
    if (dir == Vector3{} || !(maxDistance > 0)) return false;
    maxDistance = std::min(maxDistance, 1e6f);
    btVector3 to = from + toBt(dir) * maxDistance;
    ClosestSweep cb(from, to, filter);
    btTransform a(orientation, from), b(orientation, to);
    impl.world.convexSweepTest(&shape, a, b, cb, 0.0f);
    if (!cb.hasHit()) return false;
    btVector3 n = cb.m_hitNormalWorld;
    if (n.dot(toBt(dir)) > 0) n = -n;
    fillHit(hit, cb.m_hitCollisionObject, cb.m_hitPointWorld, n, cb.m_closestHitFraction * maxDistance);
    return true;
}

}  // namespace

bool PhysicsScene::raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, LayerMask mask,
                           QueryTriggerInteraction triggers) const {
    Vector3 dir = direction.normalized();
    if (dir == Vector3{} || !(maxDistance > 0)) return false;
    maxDistance = std::min(maxDistance, 1e6f);  // an "infinite" ray still needs an end point
    btVector3 from = toBt(origin), to = toBt(origin + dir * maxDistance);
    ClosestRay cb(from, to, makeFilter(*this, mask, triggers));
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    fillHit(hit, cb.m_collisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction * maxDistance);
    return true;
}

int PhysicsScene::raycastAll(Vector3 origin, Vector3 direction, std::vector<RaycastHit>& hits, float maxDistance,
                             LayerMask mask, QueryTriggerInteraction triggers) const {
    hits.clear();
    Vector3 dir = direction.normalized();
    if (dir == Vector3{} || !(maxDistance > 0)) return 0;
    maxDistance = std::min(maxDistance, 1e6f);
    btVector3 from = toBt(origin), to = toBt(origin + dir * maxDistance);
    AllRay cb(from, to, makeFilter(*this, mask, triggers), hits);
    impl_->world.rayTest(from, to, cb);
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return static_cast<int>(hits.size());
}

bool PhysicsScene::linecast(Vector3 start, Vector3 end, RaycastHit& hit, LayerMask mask,
                            QueryTriggerInteraction triggers) const {
    Vector3 d = end - start;
    return raycast(start, d, hit, d.magnitude(), mask, triggers);
}

bool PhysicsScene::sphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                              LayerMask mask, QueryTriggerInteraction triggers) const {
    btSphereShape shape(radius);
    return sweep(*impl_, shape, btQuaternion::getIdentity(), toBt(origin), direction, maxDistance,
                 makeFilter(*this, mask, triggers), hit);
}

bool PhysicsScene::capsuleCast(Vector3 p1, Vector3 p2, float radius, Vector3 direction, RaycastHit& hit,
                               float maxDistance, LayerMask mask, QueryTriggerInteraction triggers) const {
    btVector3 a = toBt(p1), b = toBt(p2);
    btCapsuleShape shape(radius, static_cast<float>((b - a).length()));
    return sweep(*impl_, shape, capsuleOrientation(b - a), (a + b) * 0.5f, direction, maxDistance,
                 makeFilter(*this, mask, triggers), hit);
}

int PhysicsScene::overlapSphere(Vector3 center, float radius, std::vector<ColliderId>& out, LayerMask mask,
                                QueryTriggerInteraction triggers) const {
    out.clear();
    btSphereShape shape(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
    Overlaps cb(makeFilter(*this, mask, triggers), &probe);
    cb.out = &out;
    impl_->world.contactTest(&probe, cb);
    return static_cast<int>(out.size());
}

bool PhysicsScene::checkCapsule(Vector3 p1, Vector3 p2, float radius, LayerMask mask,
                                QueryTriggerInteraction triggers) const {
    btVector3 a = toBt(p1), b = toBt(p2);
    btCapsuleShape shape(radius, static_cast<float>((b - a).length()));
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(btTransform(capsuleOrientation(b - a), (a + b) * 0.5f));
    Overlaps cb(makeFilter(*this, mask, triggers), &probe);
    impl_->world.contactTest(&probe, cb);
    return cb.any;
}

namespace {
Filter controllerFilter(const PhysicsScene::Impl& impl, ColliderId self) {
    const ColliderRecord& r = impl.get(self);
    return Filter{impl.layerMatrix[r.layer], false, r.object.get()};
}
}  // namespace

namespace {

// Nearest hit of a sweep over many objects, in world space.
struct SweepResult : btCollisionWorld::ConvexResultCallback {
    btVector3 normal{0, 0, 0}, point{0, 0, 0};
    const btCollisionObject* object = nullptr;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        object = r.m_hitCollisionObject;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        point = r.m_hitPointLocal;
        return r.m_hitFraction;
    }
};

// Triangles of a mesh or height field, skipping every triangle whose plane the capsule moves
// away from or along: a walker skims floors and walls all the time, and the exact cast per
// triangle is what a move costs.
struct CullingTriangleCast : btTriangleConvexcastCallback {
    SweepResult& result;
    const btCollisionObject* object;
    btVector3 motion, start;
    CullingTriangleCast(const btConvexShape* shape, const btTransform& from, const btTransform& to,
                        const btTransform& meshToWorld, btScalar margin, SweepResult& r, const btCollisionObject* o)
        : btTriangleConvexcastCallback(shape, from, to, meshToWorld, margin), result(r), object(o) {
        motion = to.getOrigin() - from.getOrigin();
        start = from.getOrigin();
    }
    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override {
        btVector3 a = m_triangleToWorld * triangle[0];
        btVector3 n = m_triangleToWorld.getBasis() * (triangle[1] - triangle[0]).cross(triangle[2] - triangle[0]);
        btScalar side = n.dot(start - a);
        btScalar approach = n.dot(motion);
        // Same sign: moving further from the plane on the side the capsule is on.
        if (side * approach >= 0 && std::fabs(side) > 1e-6f * n.length()) return;
        btTriangleConvexcastCallback::processTriangle(triangle, partId, triangleIndex);
    }
    btScalar reportHit(const btVector3& normal, const btVector3& point, btScalar fraction, int, int) override {
        if (fraction < result.m_closestHitFraction) {
            result.m_closestHitFraction = fraction;
            result.normal = normal;
            result.point = point;
            result.object = object;
        }
        return fraction;
    }
};

struct Candidates : btBroadphaseAabbCallback {
    std::vector<const btCollisionObject*>& out;
    explicit Candidates(std::vector<const btCollisionObject*>& o) : out(o) {}
    bool process(const btBroadphaseProxy* proxy) override {
        out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

void sweepObject(const btConvexShape& cast, const btTransform& from, const btTransform& to, const btCollisionObject* o,
                 const btCollisionShape* shape, const btTransform& world, SweepResult& result) {
    if (shape->isConcave()) {
        auto* concave = static_cast<const btConcaveShape*>(shape);
        btTransform toLocal = world.inverse();
        btTransform fromLocal = toLocal * from, toLocalEnd = toLocal * to;
        btVector3 aMin, aMax, bMin, bMax;
        cast.getAabb(fromLocal, aMin, aMax);
        cast.getAabb(toLocalEnd, bMin, bMax);
        aMin.setMin(bMin);
        aMax.setMax(bMax);
        CullingTriangleCast cb(&cast, from, to, world, concave->getMargin(), result, o);
        cb.m_hitFraction = result.m_closestHitFraction;
        if (shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
            // The BVH walk wants the cast shape's box about its own origin.
            btVector3 boxMin, boxMax;
            cast.getAabb(btTransform(fromLocal.getBasis()), boxMin, boxMax);
            const_cast<btBvhTriangleMeshShape*>(static_cast<const btBvhTriangleMeshShape*>(shape))
                ->performConvexcast(&cb, fromLocal.getOrigin(), toLocalEnd.getOrigin(), boxMin, boxMax);
        } else {
            concave->processAllTriangles(&cb, aMin, aMax);
        }
        return;
    }
    if (shape->isCompound()) {
        auto* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            sweepObject(cast, from, to, o, compound->getChildShape(i), world * compound->getChildTransform(i), result);
        }
        return;
    }
    btCollisionWorld::objectQuerySingle(&cast, from, to, const_cast<btCollisionObject*>(o), shape, world, result, 0);
}

}  // namespace

bool PhysicsScene::sweepCapsule(ColliderId self, Vector3 center, float radius, float height, Vector3 direction,
                                float distance, RaycastHit& hit) const {
    Vector3 dir = direction.normalized();
    if (dir == Vector3{} || !(distance > 0)) return false;
    btCapsuleShape shape(radius, std::max(0.0f, height - 2.0f * radius));
    Filter filter = controllerFilter(*impl_, self);
    btTransform from(btQuaternion::getIdentity(), toBt(center));
    btTransform to(btQuaternion::getIdentity(), toBt(center + dir * distance));
    btVector3 aMin, aMax, bMin, bMax;
    shape.getAabb(from, aMin, aMax);
    shape.getAabb(to, bMin, bMax);
    aMin.setMin(bMin);
    aMax.setMax(bMax);
    std::vector<const btCollisionObject*>& candidates = impl_->sweepCandidates;
    candidates.clear();
    Candidates collect(candidates);
    impl_->broadphase.aabbTest(aMin, aMax, collect);
    SweepResult result;
    for (const btCollisionObject* o : candidates) {
        if (!filter.accepts(o)) continue;
        sweepObject(shape, from, to, o, o->getCollisionShape(), o->getWorldTransform(), result);
    }
    if (!result.object) return false;
    btVector3 n = result.normal;
    if (n.dot(toBt(dir)) > 0) n = -n;
    fillHit(hit, result.object, result.point, n, result.m_closestHitFraction * distance);
    return true;
}

namespace {
struct Penetrations : btCollisionWorld::ContactResultCallback {
    Filter filter;
    const btCollisionObject* probe;
    btVector3 push{0, 0, 0};
    float deepest = 0;
    btVector3 deepestNormal{0, 0, 0};
    Penetrations(Filter f, const btCollisionObject* p) : filter(f), probe(p) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != probe && filter.accepts(o);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        float d = cp.getDistance();
        if (d >= 0) return 0;
        // The normal on B points towards A; make it point towards the probe.
        btVector3 n = w0->getCollisionObject() == probe ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        if (-d > deepest) {
            deepest = -d;
            deepestNormal = n;
        }
        return 0;
    }
};
}  // namespace

Vector3 PhysicsScene::depenetrateCapsule(ColliderId self, Vector3 center, float radius, float height) const {
    btCapsuleShape shape(radius, std::max(0.0f, height - 2.0f * radius));
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    Filter filter = controllerFilter(*impl_, self);
    btVector3 c = toBt(center), total(0, 0, 0);
    // Resolve the deepest contact a few times; overlapping walls in a corner need more than one.
    for (int i = 0; i < 4; ++i) {
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), c));
        Penetrations cb(filter, &probe);
        impl_->world.contactTest(&probe, cb);
        if (cb.deepest <= 1e-4f) break;
        btVector3 step = cb.deepestNormal * (cb.deepest + 1e-4f);
        c += step;
        total += step;
    }
    return fromBt(total);
}

}  // namespace physics
