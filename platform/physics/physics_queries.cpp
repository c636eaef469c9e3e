// PhysicsScene queries: rays, sweeps and overlaps with layer masks and the trigger filter,
// plus the capsule sweep and depenetration the character controller moves with.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/capsule_sweep.h"
#include "platform/physics/scene_impl.h"

namespace physics {
namespace {

// Answers ray, sweep and overlap queries against the Bullet world. Each query builds a Filter,
// from the caller's mask and trigger choice or, for the character controller, from its own layer's
// row in the layer matrix, and that filter decides which objects count. Single rays can use a
// separate index for level geometry; sphere and capsule casts share castCapsule, which gathers
// candidates by box, sweeps each one and keeps the nearest in a SweepResult. Bullet gives hits as
// fractions of the cast, 0 to 1, which become distances when fillHit is called.
struct Filter {
    std::uint32_t mask;
    bool hitTriggers;
    const btCollisionObject* ignore = nullptr;
    std::span<Collider* const> ignoreOwners{};  // a shooter's own colliders

    // An object without a collider record is refused, which lets fillHit and the callbacks read
    // the record of an accepted object without a null check.
    bool accepts(const btCollisionObject* o) const {
        if (o == ignore) return false;
        // A character's own ignored pairs (its body's hit boxes, say) neither block nor push it.
        if (ignore && !ignore->checkCollideWith(o)) return false;
        const ColliderRecord* r = recordOf(o);
        if (!r || !r->enabled) return false;
        // Layer 11 passes a mask of 0x800, since shifting right by 11 leaves bit 0 set.
        if (!((mask >> r->layer) & 1u)) return false;
        if (!hitTriggers && r->trigger) return false;
        for (const Collider* c : ignoreOwners)
            if (c == r->owner) return false;
        return true;
    }
};

Filter makeFilter(const PhysicsScene& scene, LayerMask mask, QueryTriggerInteraction t) {
    // With UseGlobal the scene's own flag decides; Collide takes triggers whatever that flag says.
    bool triggers = t == QueryTriggerInteraction::Collide ||
                    (t == QueryTriggerInteraction::UseGlobal && scene.queriesHitTriggers);
    return Filter{mask.value, triggers};
}

void fillHit(RaycastHit& hit, const btCollisionObject* o, const btVector3& point,
             const btVector3& normal, float distance) {
    const ColliderRecord* r = recordOf(o);
    hit.point = fromBt(point);
    // A zero normal stays zero, as normalizing it would divide by zero.
    hit.normal = fromBt(normal.length2() > 0 ? normal.normalized() : normal);
    hit.distance = distance;
    hit.id = r->id;
    hit.collider = r->owner;
}

struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    Filter filter;
    ClosestRay(const btVector3& from, const btVector3& to, Filter f)
        : ClosestRayResultCallback(from, to), filter(f) {
        // Triangles met from behind do not count, so a ray that starts behind a wall's face passes
        // through it.
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    // Replaces Bullet's own group and mask test, so the filter alone decides.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return filter.accepts(o);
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
    // Hits need not come in order of distance. The first on a collider adds an entry and a nearer
    // one overwrites it: triangles at 7 and then 3 leave one hit at 3.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r,
                             bool normalInWorldSpace) override {
        const btCollisionObject* o = r.m_collisionObject;
        btVector3 normal = normalInWorldSpace
                               ? r.m_hitNormalLocal
                               : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        btVector3 point = from.lerp(to, r.m_hitFraction);
        // The fraction runs along the whole segment: 0.25 of a length of 40 is 10.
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

// Collects the colliders that touch the probe or, when no out list is set, only notes in any that
// there was one.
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
        // A positive distance is a gap; exactly touching, at 0, counts as an overlap.
        if (cp.getDistance() > 0) return 0;
        // The probe may be either of the two objects, so the other one has to be picked out.
        const btCollisionObject* other =
            w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
        any = true;
        if (out) {
            ColliderId id = recordOf(other)->id;
            // One pair can give several contact points, so an id is added only if it is not there
            // yet.
            if (std::find(out->begin(), out->end(), id) == out->end()) out->push_back(id);
        }
        return 0;
    }
};

// Gives the rotation that takes the capsule's own Y axis onto the given one. When both ends
// coincide the axis has no direction and the shape is a sphere, so no rotation is needed.
btQuaternion capsuleOrientation(const btVector3& axis) {
    if (axis.length2() < 1e-10f) return btQuaternion::getIdentity();
    btVector3 a = axis.normalized();
    // Straight down has no single shortest arc from up; half a turn about X serves, as a capsule
    // is round about its axis.
    if (a.dot(btVector3(0, 1, 0)) < -0.9999f) return btQuaternion(btVector3(1, 0, 0), SIMD_PI);
    return shortestArcQuat(btVector3(0, 1, 0), a);
}

}  // namespace

bool PhysicsScene::raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                           LayerMask mask, QueryTriggerInteraction triggers,
                           std::span<Collider* const> ignore) const {
    Vector3 dir = direction.normalized();
    // Written as "not greater than" so that NaN is turned away along with 0 and negative lengths.
    // The caller's hit keeps its old contents on a miss.
    if (dir == Vector3{} || !(maxDistance > 0)) return false;
    maxDistance = std::min(maxDistance, 1e6f);  // an "infinite" ray still needs an end point
    btVector3 from = toBt(origin);
    Filter filter = makeFilter(*this, mask, triggers);
    filter.ignoreOwners = ignore;
    // Without the index Bullet tests the whole world in one pass.
    if (!useStaticRayIndex) {
        btVector3 to = toBt(origin + dir * maxDistance);
        ClosestRay cb(from, to, filter);
        impl_->world.rayTest(from, to, cb);
        if (!cb.hasHit()) return false;
        fillHit(hit, cb.m_collisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld,
                cb.m_closestHitFraction * maxDistance);
        return true;
    }
    // Level geometry through the static index first; everything else only up to its hit.
    impl_->ensureRayIndex();
    StaticRayIndex::Hit level;
    // dir has unit length, so level.t is a distance in world units rather than a fraction.
    bool hitLevel = impl_->rayIndex.raycast(
        from, toBt(dir), maxDistance,
        [&](const ColliderRecord* r) { return filter.accepts(r->object.get()); }, level);
    // The second pass stops at the level hit. With level geometry at 40 of 100 the ray is cut to
    // 40, and a fraction of 0.25 then means a distance of 10.
    float reach = hitLevel ? level.t : maxDistance;
    // With the level hit practically at the origin nothing can be nearer, and with no other
    // objects to test the pass is skipped.
    if (reach > 1e-6f &&
        (!impl_->rayOthers.empty() || (filter.hitTriggers && !impl_->rayTriggers.empty()))) {
        // The few bodies, triggers and primitives: a box test each, then the library's exact test.
        btVector3 to = toBt(origin + dir * reach);
        ClosestRay cb(from, to, filter);
        btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
        btVector3 d = to - from;
        float inv[3];
        // A tiny value in place of 0 keeps the inverse finite. An infinite one times a 0 offset,
        // for an origin lying on a box face, would give NaN and spoil the comparisons.
        for (int k = 0; k < 3; ++k) inv[k] = 1.0f / (d[k] != 0 ? d[k] : 1e-30f);
        auto test = [&](const ColliderRecord* r) {
            const btCollisionObject* o = r->object.get();
            const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
            // t0 and t1 bound the part of the ray inside the box, narrowed axis by axis; spans of
            // 0.2 to 0.6 and 0.7 to 0.9 leave t0 0.7 above t1 0.6, a miss. Starting t1 at the
            // nearest fraction so far also drops boxes that begin beyond that hit.
            float t0 = 0, t1 = cb.m_closestHitFraction;
            bool miss = false;
            for (int k = 0; k < 3 && !miss; ++k) {
                float lo = (proxy->m_aabbMin[k] - from[k]) * inv[k],
                      hi = (proxy->m_aabbMax[k] - from[k]) * inv[k];
                // A ray running in the negative direction reaches the box's upper face first.
                if (lo > hi) std::swap(lo, hi);
                t0 = std::max(t0, lo);
                t1 = std::min(t1, hi);
                miss = t0 > t1;
            }
            // rayTestSingle does not ask needsCollision, so the filter is applied here, after the
            // cheaper box test.
            if (miss || !filter.accepts(o)) return;
            btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(o),
                                            o->getCollisionShape(), o->getWorldTransform(), cb);
        };
        for (const ColliderRecord* r : impl_->rayOthers) test(r);
        if (filter.hitTriggers) {
            for (const ColliderRecord* r : impl_->rayTriggers) test(r);
        }
        // The ray ended at the level hit, so anything found here wins without a comparison.
        if (cb.hasHit()) {
            fillHit(hit, cb.m_collisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld,
                    cb.m_closestHitFraction * reach);
            return true;
        }
    }
    if (!hitLevel) return false;
    fillHit(hit, level.record->object.get(), from + toBt(dir) * level.t, level.normal, level.t);
    return true;
}

int PhysicsScene::raycastAll(Vector3 origin, Vector3 direction, std::vector<RaycastHit>& hits,
                             float maxDistance, LayerMask mask,
                             QueryTriggerInteraction triggers) const {
    // Cleared before the checks, so a refused ray also leaves an empty list to match its 0.
    hits.clear();
    Vector3 dir = direction.normalized();
    if (dir == Vector3{} || !(maxDistance > 0)) return 0;
    maxDistance = std::min(maxDistance, 1e6f);
    btVector3 from = toBt(origin), to = toBt(origin + dir * maxDistance);
    AllRay cb(from, to, makeFilter(*this, mask, triggers), hits);
    impl_->world.rayTest(from, to, cb);
    // Hits arrive in the order Bullet visits the objects, so nearest first takes a sort.
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return static_cast<int>(hits.size());
}

bool PhysicsScene::linecast(Vector3 start, Vector3 end, RaycastHit& hit, LayerMask mask,
                            QueryTriggerInteraction triggers) const {
    Vector3 d = end - start;
    // raycast normalizes d itself, and the length of d becomes the limit. Equal points give length
    // 0 and no hit.
    return raycast(start, d, hit, d.magnitude(), mask, triggers);
}

int PhysicsScene::overlapSphere(Vector3 center, float radius, std::vector<ColliderId>& out,
                                LayerMask mask, QueryTriggerInteraction triggers) const {
    out.clear();
    btSphereShape shape(radius);
    // The probe is never added to the world; contactTest checks it against what is there.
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
    // Bullet's capsule height is the distance between the two end centres, without the caps:
    // points 1 apart with radius 0.5 make a capsule 2 tall.
    btCapsuleShape shape(radius, static_cast<float>((b - a).length()));
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(btTransform(capsuleOrientation(b - a), (a + b) * 0.5f));
    Overlaps cb(makeFilter(*this, mask, triggers), &probe);
    impl_->world.contactTest(&probe, cb);
    return cb.any;
}

namespace {
// Takes the layers that the controller's own layer collides with, leaves triggers out and passes
// its own object as ignore, which brings its ignored pairs along.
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
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r,
                             bool normalInWorldSpace) override {
        // One result is carried through all candidates, so a hit farther than the best so far must
        // not replace it.
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        object = r.m_hitCollisionObject;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        point = r.m_hitPointLocal;
        return r.m_hitFraction;
    }
};

// Triangles of a mesh or height field against the moving capsule. Triangles whose plane the
// capsule moves away from or along are skipped: a walker skims floors and walls all the time.
struct CapsuleTriangleCast : btTriangleCallback {
    SweepResult& result;
    const btCollisionObject* object;
    btTransform meshToWorld;
    btVector3 a0, a1, motion;
    float radius;
    CapsuleTriangleCast(SweepResult& r, const btCollisionObject* o, const btTransform& toWorld,
                        const btVector3& e0, const btVector3& e1, float rad, const btVector3& m)
        : result(r), object(o), meshToWorld(toWorld), a0(e0), a1(e1), motion(m), radius(rad) {
        // The box covers both end spheres at the start and end of the motion, so a triangle
        // outside it cannot be touched.
        btVector3 lo = a0, hi = a0;
        for (const btVector3& p : {a1, a0 + m, a1 + m}) {
            lo.setMin(p);
            hi.setMax(p);
        }
        boxMin = lo - btVector3(rad, rad, rad);
        boxMax = hi + btVector3(rad, rad, rad);
    }
    btVector3 boxMin, boxMax;  // world box swept by the capsule
    // Works in world space: the capsule's ends and motion are given there, while Bullet hands over
    // triangles in the shape's own space.
    void processTriangle(btVector3* triangle, int, int) override {
        btVector3 w0 = meshToWorld * triangle[0], w1 = meshToWorld * triangle[1],
                  w2 = meshToWorld * triangle[2];
        btVector3 n = (w1 - w0).cross(w2 - w0);
        btScalar nLen = n.length();
        // Dividing by the normal's length gives signed distances in world units. approach, taken
        // the same way, is negative when the capsule moves against the normal.
        btScalar d0 = n.dot(a0 - w0) / nLen, d1 = n.dot(a1 - w0) / nLen;
        btScalar approach = n.dot(motion) / nLen;
        // Out of reach: both ends stay on one side of the plane, farther than the capsule moves
        // towards it. This drops the floor under a walker and the walls it moves along.
        if (d0 > radius && d1 > radius && std::min(d0, d1) - radius > -approach + 1e-4f) return;
        // The same for a capsule behind the plane, where moving along the normal closes the gap.
        // With radius 0.4 and ends at -0.42 and -1.22 the gap is 0.02: sideways motion, approach
        // 0, skips the triangle, while an approach of 0.1 does not. The small margin leaves
        // borderline triangles to the exact test.
        if (d0 < -radius && d1 < -radius && -std::max(d0, d1) - radius > approach + 1e-4f) return;
        // Or beside it: the triangle's box misses the box the capsule sweeps through.
        btVector3 tMin = w0, tMax = w0;
        tMin.setMin(w1);
        tMin.setMin(w2);
        tMax.setMax(w1);
        tMax.setMax(w2);
        if (tMin.x() > boxMax.x() || tMin.y() > boxMax.y() || tMin.z() > boxMax.z() ||
            tMax.x() < boxMin.x() || tMax.y() < boxMin.y() || tMax.z() < boxMin.z()) {
            return;
        }
        CapsuleHit hit;
        // The nearest fraction so far goes in with the hit, and a successful test replaces it, so
        // later triangles and objects start from the new value.
        hit.t = result.m_closestHitFraction;
        if (SweepCapsuleTriangle(a0, a1, radius, motion, w0, w1, w2, hit)) {
            result.m_closestHitFraction = hit.t;
            result.normal = hit.normal;
            result.point = hit.point;
            result.object = object;
        }
    }
};

// The broadphase compares boxes only, so these are possible hits; castCapsule filters and sweeps
// them afterwards.
struct Candidates : btBroadphaseAabbCallback {
    std::vector<const btCollisionObject*>& out;
    explicit Candidates(std::vector<const btCollisionObject*>& o) : out(o) {}
    bool process(const btBroadphaseProxy* proxy) override {
        out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

// Holds one movement in two forms: shape and transforms for Bullet, end points and motion for the
// triangle test. The two must agree.
struct CapsuleCast {
    const btCapsuleShape& shape;
    btTransform from, to;
    btVector3 a0, a1, motion;
    float radius;
};

// Sweeps against one shape of an object and updates result when it is hit. Concave shapes are
// taken triangle by triangle and compounds child by child; other shapes go to Bullet whole.
void sweepObject(const CapsuleCast& cast, const btCollisionObject* o, const btCollisionShape* shape,
                 const btTransform& world, SweepResult& result) {
    if (shape->isConcave()) {
        auto* concave = static_cast<const btConcaveShape*>(shape);
        // Triangles are looked up in the shape's own space, so the cast is moved there for the
        // search, while the callback gets the world-space ends.
        btTransform toLocal = world.inverse();
        btTransform fromLocal = toLocal * cast.from, toLocalEnd = toLocal * cast.to;
        btVector3 aMin, aMax, bMin, bMax;
        cast.shape.getAabb(fromLocal, aMin, aMax);
        cast.shape.getAabb(toLocalEnd, bMin, bMax);
        aMin.setMin(bMin);
        aMax.setMax(bMax);
        CapsuleTriangleCast cb(result, o, world, cast.a0, cast.a1, cast.radius, cast.motion);
        if (shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
            // The BVH walk wants the cast shape's box about its own origin.
            btVector3 boxMin, boxMax;
            cast.shape.getAabb(btTransform(fromLocal.getBasis()), boxMin, boxMax);
            const_cast<btBvhTriangleMeshShape*>(static_cast<const btBvhTriangleMeshShape*>(shape))
                ->performConvexcast(&cb, fromLocal.getOrigin(), toLocalEnd.getOrigin(), boxMin,
                                    boxMax);
        } else {
            // Other concave shapes, such as height fields, are searched with one box around the
            // start and end positions. It can hold more than the swept path, and the callback
            // rejects the extra triangles.
            concave->processAllTriangles(&cb, aMin, aMax);
        }
        return;
    }
    if (shape->isCompound()) {
        auto* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            // A child's pose is relative to its parent, hence the product. o stays the outer
            // object, so a hit on a child is reported for the whole collider.
            sweepObject(cast, o, compound->getChildShape(i), world * compound->getChildTransform(i),
                        result);
        }
        return;
    }
    btCollisionWorld::objectQuerySingle(&cast.shape, cast.from, cast.to,
                                        const_cast<btCollisionObject*>(o), shape, world, result, 0);
}

}  // namespace

namespace {

// Every cast of a sphere or capsule goes here: the broadphase finds the objects the swept box
// touches, triangles are cast exactly by CapsuleTriangleCast, convex colliders by the library.
bool castCapsule(const PhysicsScene::Impl& impl, const btVector3& a0, const btVector3& a1,
                 float radius, Vector3 direction, float distance, const Filter& filter,
                 RaycastHit& hit) {
    Vector3 dir = direction.normalized();
    // A radius of 0 finds nothing; it does not turn the cast into a ray.
    if (dir == Vector3{} || !(distance > 0) || !(radius > 0)) return false;
    distance = std::min(distance, 1e6f);
    btVector3 axis = a1 - a0;
    btCapsuleShape shape(radius, static_cast<float>(axis.length()));
    btQuaternion orientation = capsuleOrientation(axis);
    btVector3 centre = (a0 + a1) * 0.5f;
    btVector3 motion = toBt(dir * distance);
    btTransform from(orientation, centre), to(orientation, centre + motion);
    btVector3 aMin, aMax, bMin, bMax;
    shape.getAabb(from, aMin, aMax);
    shape.getAabb(to, bMin, bMax);
    // The orientation stays the same during the move, so the joined boxes of start and end hold
    // the whole straight path.
    aMin.setMin(bMin);
    aMax.setMax(bMax);
    // Scratch list reused by each cast on this scene; its contents last only until the next one.
    std::vector<const btCollisionObject*>& candidates = impl.sweepCandidates;
    candidates.clear();
    Candidates collect(candidates);
    const_cast<btDbvtBroadphase&>(impl.broadphase).aabbTest(aMin, aMax, collect);
    CapsuleCast cast{shape, from, to, a0, a1, motion, radius};
    SweepResult result;
    for (const btCollisionObject* o : candidates) {
        // The box query knows nothing of layers, triggers or the caster itself, so the filter has
        // to run here.
        if (!filter.accepts(o)) continue;
        sweepObject(cast, o, o->getCollisionShape(), o->getWorldTransform(), result);
    }
    if (!result.object) return false;
    btVector3 n = result.normal;
    // The reported normal faces against the motion, whichever way a triangle is wound.
    if (n.dot(motion) > 0) n = -n;
    fillHit(hit, result.object, result.point, n, result.m_closestHitFraction * distance);
    return true;
}

}  // namespace

bool PhysicsScene::sweepCapsule(ColliderId self, Vector3 center, float radius, float height,
                                Vector3 direction, float distance, RaycastHit& hit) const {
    // height includes the caps, so the end centres sit height / 2 - radius from the middle: 2 and
    // 0.5 give 0.5. A height below twice the radius gives 0, a sphere.
    float half = std::max(0.0f, height * 0.5f - radius);
    return castCapsule(*impl_, toBt(center - Vector3{0, half, 0}),
                       toBt(center + Vector3{0, half, 0}), radius, direction, distance,
                       controllerFilter(*impl_, self), hit);
}

bool PhysicsScene::sphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                              float maxDistance, LayerMask mask,
                              QueryTriggerInteraction triggers) const {
    // Two equal ends make a capsule of length 0, which is a sphere.
    return castCapsule(*impl_, toBt(origin), toBt(origin), radius, direction, maxDistance,
                       makeFilter(*this, mask, triggers), hit);
}

bool PhysicsScene::capsuleCast(Vector3 p1, Vector3 p2, float radius, Vector3 direction,
                               RaycastHit& hit, float maxDistance, LayerMask mask,
                               QueryTriggerInteraction triggers) const {
    return castCapsule(*impl_, toBt(p1), toBt(p2), radius, direction, maxDistance,
                       makeFilter(*this, mask, triggers), hit);
}

namespace {
// Keeps only the deepest overlap of one contactTest pass; depenetrateCapsule makes a new one for
// each pass.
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
        // Mere contact is not an overlap and needs no push.
        if (d >= 0) return 0;
        // The normal on B points towards A; make it point towards the probe.
        btVector3 n =
            w0->getCollisionObject() == probe ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        if (-d > deepest) {
            deepest = -d;
            deepestNormal = n;
        }
        return 0;
    }
};
}  // namespace

// Returns the offset that moves an upright capsule out of what it overlaps; the caller has to
// apply it, as nothing in the scene is moved. After four passes the offset so far is returned even
// if some overlap is left.
Vector3 PhysicsScene::depenetrateCapsule(ColliderId self, Vector3 center, float radius,
                                         float height) const {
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
        // Overlap up to 0.0001 is accepted, which also ends the loop when nothing was hit and
        // deepest is still 0.
        if (cb.deepest <= 1e-4f) break;
        // The extra 0.0001 clears the surface: an overlap of 0.05 moves the capsule 0.0501. The
        // next pass measures from the new position, since one push can cause or cure another
        // overlap.
        btVector3 step = cb.deepestNormal * (cb.deepest + 1e-4f);
        c += step;
        total += step;
    }
    return fromBt(total);
}

}  // namespace physics
