// Private to platform/physics: the exact time of impact of a moving capsule against one
// triangle, by its features (face, edges, vertices). The controller sweeps against level
// triangles all the time; this is several times cheaper than an iterative convex cast.
#pragma once

#include <LinearMath/btVector3.h>

namespace physics {

struct CapsuleHit {
    float t = 1.0f;  // fraction of the motion at first contact (0: touching at the start)
    btVector3 normal{0, 0, 0};  // from the triangle towards the capsule
    btVector3 point{0, 0, 0};   // on the triangle
};

// The capsule is the segment a0-a1 with radius r, moving by `motion` over t in [0, 1].
// Returns true and the earliest contact with t below hit.t (keeps hit otherwise).
bool SweepCapsuleTriangle(const btVector3& a0, const btVector3& a1, float r,
                          const btVector3& motion, const btVector3& v0, const btVector3& v1,
                          const btVector3& v2, CapsuleHit& hit);

}  // namespace physics
