// Private to platform/physics: contacts of a moving box (one with its faces worked out)
// against one triangle of a mesh, by separating axes and clipping. The library builds the
// triangle's face description afresh for every box, triangle and step, and that set-up (a
// search for the largest box inside the triangle, two thousand plane tests) was the most
// expensive part of a match with the dead lying on the floor. Here each triangle's
// description is built once, by the library's own routine, and kept: the contacts are the
// same, the cost is a look-up. Registered for box-triangle pairs by the scene, which also
// gives its moving boxes their faces through it: worked out once per size, then copied.
#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <BulletCollision/NarrowPhaseCollision/btPolyhedralContactClipping.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

class btBoxShape;
class btConvexPolyhedron;

namespace physics {

class BoxTriangleContact : public btCollisionAlgorithmCreateFunc {
  public:
    // `fallback` makes the library's own algorithm, used for boxes without their faces.
    explicit BoxTriangleContact(btCollisionAlgorithmCreateFunc* fallback);
    ~BoxTriangleContact() override;

    btCollisionAlgorithm* CreateCollisionAlgorithm(
        btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* box,
        const btCollisionObjectWrapper* triangle) override;

    // The face description of a triangle given by its three corners in the mesh's own space:
    // built on first use, then the same object for the same corners.
    const btConvexPolyhedron& facesOf(const btVector3 corners[3]);
    std::size_t cachedTriangles() const { return cache_.size(); }
    // Gives a box its faces (what lets it use this algorithm): worked out by the library for
    // the first box of each size, copied for the next ones (every ragdoll has the same bones).
    void giveFaces(btBoxShape& box);
    std::size_t cachedBoxes() const { return boxes_.size(); }

    // Scratch of the clipping, reused so a step does not allocate.
    btVertexArray worldCorners, clipped;

  private:
    struct Key {
        std::array<std::uint32_t, 9> bits;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    btCollisionAlgorithmCreateFunc* fallback_;
    std::unordered_map<Key, std::unique_ptr<btConvexPolyhedron>, KeyHash> cache_;
    std::unordered_map<Key, std::unique_ptr<btConvexPolyhedron>, KeyHash> boxes_;
};

}  // namespace physics
