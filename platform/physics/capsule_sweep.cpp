// Capsule against triangle: the earliest of the end spheres against the face, edges and
// corners, the capsule's side against the corners, and the capsule's axis against the edges.
#include "platform/physics/capsule_sweep.h"

#include <cmath>

namespace physics {
namespace {

constexpr float kEps = 1e-7f;

// Earliest t in [0, tMax) at which point o + t m is at distance r from c; 0 when already within.
bool raySphere(const btVector3& o, const btVector3& m, const btVector3& c, float r, float tMax,
               float& t) {
    btVector3 d = o - c;
    float cc = d.dot(d) - r * r;
    if (cc <= 0) {
        t = 0;
        return true;
    }
    float a = m.dot(m);
    float b = d.dot(m);
    if (b >= 0 || a < kEps) return false;  // moving away
    float disc = b * b - a * cc;
    if (disc < 0) return false;
    float hitT = (-b - std::sqrt(disc)) / a;
    if (hitT < 0 || hitT >= tMax) return false;
    t = hitT;
    return true;
}

// Earliest t at which point o + t m is at distance r from segment p-q, touching its side
// (not its ends); 0 when already within the side.
bool rayCylinder(const btVector3& o, const btVector3& m, const btVector3& p, const btVector3& q,
                 float r, float tMax, float& t, float& along) {
    btVector3 axis = q - p;
    float len2 = axis.dot(axis);
    if (len2 < kEps) return false;
    btVector3 d = o - p;
    // Components perpendicular to the axis.
    btVector3 dPerp = d - axis * (d.dot(axis) / len2);
    btVector3 mPerp = m - axis * (m.dot(axis) / len2);
    float cc = dPerp.dot(dPerp) - r * r;
    float hitT;
    if (cc <= 0) {
        hitT = 0;
    } else {
        float a = mPerp.dot(mPerp);
        float b = dPerp.dot(mPerp);
        if (b >= 0 || a < kEps) return false;
        float disc = b * b - a * cc;
        if (disc < 0) return false;
        hitT = (-b - std::sqrt(disc)) / a;
        if (hitT < 0) return false;
    }
    if (hitT >= tMax) return false;
    float s = (d + m * hitT).dot(axis) / len2;
    if (s < 0 || s > 1) return false;
    t = hitT;
    along = s;
    return true;
}

bool insideTriangle(const btVector3& p, const btVector3& v0, const btVector3& v1,
                    const btVector3& v2, const btVector3& n) {
    return (v1 - v0).cross(p - v0).dot(n) >= -kEps && (v2 - v1).cross(p - v1).dot(n) >= -kEps &&
           (v0 - v2).cross(p - v2).dot(n) >= -kEps;
}

struct Best {
    CapsuleHit& hit;
    bool found = false;
    void offer(float t, const btVector3& capsulePoint, const btVector3& trianglePoint,
               const btVector3& fallbackNormal) {
        if (t >= hit.t) return;
        btVector3 n = capsulePoint - trianglePoint;
        float len = n.length();
        hit.t = t;
        hit.normal = len > 1e-6f ? n / len : fallbackNormal;
        hit.point = trianglePoint;
        found = true;
    }
};

// A sphere (centre c, radius r) moving by m against the triangle.
void sphereAgainst(const btVector3& c, float r, const btVector3& m, const btVector3* v,
                   const btVector3& n, Best& best) {
    float t;
    float d0 = n.dot(c - v[0]);
    float side = d0 >= 0 ? 1.0f : -1.0f;
    float dn = n.dot(m) * side;
    // The face: the sphere's leading point reaches the plane inside the triangle.
    if (std::fabs(d0) <= r) {
        btVector3 onPlane = c - n * d0;
        if (insideTriangle(onPlane, v[0], v[1], v[2], n)) best.offer(0, c, onPlane, n * side);
    } else if (dn < 0) {
        t = (std::fabs(d0) - r) / -dn;
        if (t < best.hit.t) {
            btVector3 centre = c + m * t;
            btVector3 onPlane = centre - n * (side * r);
            if (insideTriangle(onPlane, v[0], v[1], v[2], n))
                best.offer(t, centre, onPlane, n * side);
        }
    }
    for (int i = 0; i < 3; ++i) {
        const btVector3& p = v[i];
        const btVector3& q = v[(i + 1) % 3];
        float along;
        if (rayCylinder(c, m, p, q, r, best.hit.t, t, along)) {
            btVector3 centre = c + m * t;
            best.offer(t, centre, p + (q - p) * along, n * side);
        }
        if (raySphere(c, m, p, r, best.hit.t, t)) best.offer(t, c + m * t, p, n * side);
    }
}

}  // namespace

bool SweepCapsuleTriangle(const btVector3& a0, const btVector3& a1, float r, const btVector3& m,
                          const btVector3& v0, const btVector3& v1, const btVector3& v2,
                          CapsuleHit& hit) {
    btVector3 v[3] = {v0, v1, v2};
    btVector3 n = (v1 - v0).cross(v2 - v0);
    float nLen = n.length();
    if (nLen < 1e-9f) return false;  // degenerate
    n /= nLen;
    Best best{hit};

    // The axis passing through the triangle at the start: already overlapping.
    float s0 = n.dot(a0 - v0), s1 = n.dot(a1 - v0);
    if ((s0 > 0) != (s1 > 0) && std::fabs(s0 - s1) > kEps) {
        btVector3 cross = a0 + (a1 - a0) * (s0 / (s0 - s1));
        if (insideTriangle(cross, v0, v1, v2, n))
            best.offer(0, cross + n * (s0 >= 0 ? 1.0f : -1.0f) * r, cross, n);
    }

    // End spheres against face, edges and corners.
    sphereAgainst(a0, r, m, v, n, best);
    sphereAgainst(a1, r, m, v, n, best);

    btVector3 axis = a1 - a0;
    float t, along;
    // Capsule side against the triangle's corners (the corner moves by -m relative to it).
    for (int i = 0; i < 3; ++i) {
        if (rayCylinder(v[i], -m, a0, a1, r, best.hit.t, t, along)) {
            btVector3 onAxis = a0 + axis * along + m * t;
            best.offer(t, onAxis, v[i], n);
        }
    }
    // Capsule axis against the triangle's edges, where neither touches with an end.
    for (int i = 0; i < 3; ++i) {
        const btVector3& p = v[i];
        btVector3 e = v[(i + 1) % 3] - p;
        btVector3 k = e.cross(axis);
        float kLen = k.length();
        if (kLen < 1e-6f * e.length() * axis.length() || kLen < 1e-9f)
            continue;  // parallel: ends decide
        k /= kLen;
        float dist0 = k.dot(a0 - p);
        float side = dist0 >= 0 ? 1.0f : -1.0f;
        float approach = k.dot(m) * side;
        float hitT;
        if (std::fabs(dist0) <= r)
            hitT = 0;
        else if (approach < 0)
            hitT = (std::fabs(dist0) - r) / -approach;
        else
            continue;
        if (hitT >= best.hit.t) continue;
        // Closest points of the two lines at that time; both must fall inside their segments.
        btVector3 start = a0 + m * hitT;
        btVector3 w = start - p;
        float aa = axis.dot(axis), bb = axis.dot(e), ee = e.dot(e), dd = axis.dot(w), ff = e.dot(w);
        float denom = aa * ee - bb * bb;
        if (denom < kEps) continue;
        float u = (bb * ff - ee * dd) / denom;   // along the axis
        float wv = (aa * ff - bb * dd) / denom;  // along the edge
        if (u < 0 || u > 1 || wv < 0 || wv > 1) continue;
        btVector3 capsulePoint = start + axis * u;
        btVector3 edgePoint = p + e * wv;
        if (hitT == 0 && (capsulePoint - edgePoint).length2() > r * r * 1.0001f) continue;
        best.offer(hitT, capsulePoint, edgePoint, k * side);
    }
    return best.found;
}

}  // namespace physics
