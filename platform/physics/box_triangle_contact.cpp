// BoxTriangleContact: separating-axis contacts of a faced box against a mesh triangle, with
// each triangle's face description built once.
#include "platform/physics/box_triangle_contact.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>
#include <BulletCollision/CollisionShapes/btPolyhedralConvexShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <algorithm>
#include <cstring>

namespace physics {
namespace {

// One box against one triangle for one step (the mesh's algorithm makes one per triangle it
// finds under the box). The manifold is the mesh pair's, handed in; a manifold of its own is
// made only when the pair is met directly.
class BoxTriangleAlgorithm final : public btActivatingCollisionAlgorithm {
  public:
    BoxTriangleAlgorithm(const btCollisionAlgorithmConstructionInfo& info,
                         const btCollisionObjectWrapper* box,
                         const btCollisionObjectWrapper* triangle, BoxTriangleContact& owner)
        : btActivatingCollisionAlgorithm(info, box, triangle),
          manifold_(info.m_manifold),
          owner_(owner) {}
    ~BoxTriangleAlgorithm() override {
        if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* boxWrap,
                          const btCollisionObjectWrapper* triangleWrap, const btDispatcherInfo&,
                          btManifoldResult* result) override {
        if (!manifold_) {
            manifold_ = m_dispatcher->getNewManifold(boxWrap->getCollisionObject(),
                                                     triangleWrap->getCollisionObject());
            ownManifold_ = true;
        }
        result->setPersistentManifold(manifold_);
        const auto* box = static_cast<const btPolyhedralConvexShape*>(boxWrap->getCollisionShape());
        const auto* tri = static_cast<const btTriangleShape*>(triangleWrap->getCollisionShape());
        const btTransform& boxPose = boxWrap->getWorldTransform();
        const btTransform& meshPose = triangleWrap->getWorldTransform();

        btVertexArray& corners = owner_.worldCorners;
        corners.resize(0);
        for (const btVector3& v : tri->m_vertices1) corners.push_back(meshPose * v);
        const btScalar threshold =
            manifold_->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold;
        // No lower bound on the depth: whatever the axis search finds is clipped.
        const btScalar minDist = -1e30f;

        btVector3 axis;
        if (btPolyhedralContactClipping::findSeparatingAxis(*box->getConvexPolyhedron(),
                                                            owner_.facesOf(tri->m_vertices1),
                                                            boxPose, meshPose, axis, *result)) {
            owner_.clipped.resize(0);
            btPolyhedralContactClipping::clipFaceAgainstHull(
                axis, *box->getConvexPolyhedron(), boxPose, corners, owner_.clipped,
                minDist - threshold, threshold, *result);
        }
        if (ownManifold_) result->refreshContactPoints();
    }

    // A triangle of a mesh is never swept on its own: the mesh's algorithm does that.
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }

    void getAllContactManifolds(btManifoldArray& out) override {
        if (manifold_ && ownManifold_) out.push_back(manifold_);
    }

  private:
    btPersistentManifold* manifold_;
    bool ownManifold_ = false;
    BoxTriangleContact& owner_;
};

static_assert(sizeof(btScalar) == sizeof(std::uint32_t), "the cache keys single-precision corners");

// The dispatcher's pool holds blocks the size of the largest algorithm it knows.
static_assert(sizeof(BoxTriangleAlgorithm) <= sizeof(btConvexConvexAlgorithm));

// The two-sided description of one triangle, as the library's box-triangle test builds it:
// the corners, a face each way and the three edge directions.
std::unique_ptr<btConvexPolyhedron> buildFaces(const btVector3 c[3]) {
    btVector3 edges[3] = {c[1] - c[0], c[2] - c[1], c[0] - c[2]};
    for (btVector3& e : edges) e.normalize();
    auto faces = std::make_unique<btConvexPolyhedron>();
    faces->m_vertices.push_back(c[2]);
    faces->m_vertices.push_back(c[0]);
    faces->m_vertices.push_back(c[1]);
    auto addFace = [&](int i0, int i1, int i2, btVector3 normal) {
        normal.normalize();
        btFace face;
        face.m_indices.push_back(i0);
        face.m_indices.push_back(i1);
        face.m_indices.push_back(i2);
        btScalar nearest = 1e30f;
        for (int i : {i0, i1, i2}) nearest = std::min(nearest, c[i].dot(normal));
        face.m_plane[0] = normal[0];
        face.m_plane[1] = normal[1];
        face.m_plane[2] = normal[2];
        face.m_plane[3] = -nearest;
        faces->m_faces.push_back(face);
    };
    addFace(0, 1, 2, edges[0].cross(edges[1]));
    addFace(0, 2, 1, -edges[0].cross(edges[1]));
    for (const btVector3& e : edges) faces->m_uniqueEdges.push_back(e);
    faces->initialize2();
    return faces;
}

}  // namespace

BoxTriangleContact::BoxTriangleContact(btCollisionAlgorithmCreateFunc* fallback)
    : fallback_(fallback) {}

BoxTriangleContact::~BoxTriangleContact() = default;

btCollisionAlgorithm* BoxTriangleContact::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* box,
    const btCollisionObjectWrapper* triangle) {
    const auto* shape = static_cast<const btPolyhedralConvexShape*>(box->getCollisionShape());
    if (!shape->getConvexPolyhedron())
        return fallback_->CreateCollisionAlgorithm(info, box, triangle);
    void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxTriangleAlgorithm));
    return new (memory) BoxTriangleAlgorithm(info, box, triangle, *this);
}

std::size_t BoxTriangleContact::KeyHash::operator()(const Key& k) const {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
    return static_cast<std::size_t>(h);
}

namespace {
// The exact bits of up to three points: equal keys build equal descriptions.
template <std::size_t N>
void fillKey(std::array<std::uint32_t, 9>& bits, const btVector3 (&points)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        for (int j = 0; j < 3; ++j) {
            const btScalar f = points[i][j];
            std::memcpy(&bits[i * 3 + static_cast<std::size_t>(j)], &f, sizeof f);
        }
    }
}
}  // namespace

void BoxTriangleContact::giveFaces(btBoxShape& box) {
    // The library's faces of a box depend on nothing but its half extents with the margin.
    const btVector3 half[1] = {box.getHalfExtentsWithMargin()};
    Key key{};
    fillKey(key.bits, half);
    auto [it, added] = boxes_.try_emplace(key);
    if (added) {
        box.initializePolyhedralFeatures();
        it->second = std::make_unique<btConvexPolyhedron>(*box.getConvexPolyhedron());
    } else {
        box.setPolyhedralFeatures(*it->second);
    }
}

const btConvexPolyhedron& BoxTriangleContact::facesOf(const btVector3 corners[3]) {
    Key key{};
    const btVector3 points[3] = {corners[0], corners[1], corners[2]};
    fillKey(key.bits, points);
    auto [it, added] = cache_.try_emplace(key);
    if (added) it->second = buildFaces(corners);
    return *it->second;
}

}  // namespace physics
