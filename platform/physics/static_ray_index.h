// Private to platform/physics: what rays walk for the level's static geometry. Meshes go into a
// compact bounding volume hierarchy walked front to back; terrain grids are walked cell by cell
// along the ray. Both stop at the first hit; bodies and primitives still go through the library.
#pragma once

#include <LinearMath/btVector3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace physics {

// Finds the nearest front-facing hit of a ray among static triangles and terrain grids. raycast
// first walks the triangle tree with a stack of node indices, then tries each grid through
// walkTerrain. Both paths end in hitTriangle and share one shrinking distance, best, so later
// geometry can win only by being nearer. Triangles are reached only through nodes_, so after
// adding them build() has to run before a ray can meet them.
struct ColliderRecord;

class StaticRayIndex {
  public:
    struct Hit {
        float t = 0;  // distance along the (unit) direction
        btVector3 normal{0, 0, 0};
        const ColliderRecord* record = nullptr;
    };

    void clear();
    // Adds a collider's triangles, already in world space.
    void addTriangles(const ColliderRecord* record, const std::vector<btVector3>& vertices,
                      const std::vector<std::uint32_t>& indices);
    // Adds an upright terrain grid: heights in world units, the first corner at (x, z).
    void addTerrain(const ColliderRecord* record, float x, float y, float z, int columns, int rows,
                    float cell, const std::vector<float>& heights);
    void build();
    bool empty() const { return tris_.empty() && terrains_.empty(); }

    // Nearest front-facing hit within maxT whose collider `accepts` lets through.
    template <class Accept>
    bool raycast(const btVector3& origin, const btVector3& dir, float maxT, const Accept& accepts,
                 Hit& hit) const;

  private:
    // v indexes vertices_ and record indexes records_. Corner order decides the front side: the
    // normal is (v1 - v0) x (v2 - v0).
    struct Tri {
        std::uint32_t v[3];
        std::uint32_t record;
    };
    // A count of 0 marks an inner node, so a leaf must hold at least one triangle. The two
    // children must sit side by side, since only the left one's index is stored.
    struct Node {
        float lo[3], hi[3];
        std::uint32_t start;  // leaf: first triangle; inner: left child (right = start + 1)
        std::uint32_t count;  // leaf: triangle count; inner: 0
    };
    // There is one cell fewer than corners each way: 4 columns by 3 rows have 12 heights but 3 x 2
    // = 6 cells. heights is therefore indexed with columns, cellMin and cellMax with columns - 1.
    // walkTerrain needs at least 2 columns, 2 rows and a cell size above 0.
    struct Terrain {
        const ColliderRecord* record;
        float x, z, cell;
        int columns, rows;
        float minY, maxY;
        std::vector<float> heights;           // world heights, row by row
        std::vector<float> cellMin, cellMax;  // per cell of (columns-1) x (rows-1)
    };
    void split(std::uint32_t node, std::uint32_t first, std::uint32_t count, int depth);
    // Front-facing ray/triangle test; t within (0, best).
    static bool hitTriangle(const btVector3& o, const btVector3& d, const btVector3& a,
                            const btVector3& b, const btVector3& c, float best, float& t);
    template <class Accept>
    bool walkTerrain(const Terrain& g, const btVector3& o, const btVector3& d, float maxT,
                     const Accept& accepts, float& best, btVector3& normal) const;

    std::vector<btVector3> vertices_;
    std::vector<Tri> tris_;
    std::vector<Node> nodes_;
    // Borrowed pointers: raycast hands them out in Hit, so a record must live as long as the index
    // or a Hit still refers to it.
    std::vector<const ColliderRecord*> records_;
    std::vector<Terrain> terrains_;
    std::vector<btVector3> centres_;  // build scratch
};

inline bool StaticRayIndex::hitTriangle(const btVector3& o, const btVector3& d, const btVector3& a,
                                        const btVector3& b, const btVector3& c, float best,
                                        float& t) {
    btVector3 e1 = b - a, e2 = c - a;
    btVector3 p = d.cross(e2);
    float det = e1.dot(p);
    // det is minus the dot product of d and the normal e1 x e2. With e1 = (0,0,1) and e2 = (1,0,0)
    // the normal points up, and a ray going straight down gives det = 1.
    if (det <= 1e-12f) return false;  // back face or edge-on: the ray runs with the normal
    float invDet = 1.0f / det;
    btVector3 s = o - a;
    float u = s.dot(p) * invDet;
    if (u < 0 || u > 1) return false;
    btVector3 q = s.cross(e1);
    float v = d.dot(q) * invDet;
    if (v < 0 || u + v > 1) return false;
    float hitT = e2.dot(q) * invDet;
    // A distance of 0 counts, but one equal to best does not, so of two equally near triangles the
    // one tested first stays.
    if (hitT < 0 || hitT >= best) return false;
    t = hitT;
    return true;
}

// Returns true only for a hit nearer than best, and changes best and normal only then. The ray is
// followed through the cells it crosses as seen from above.
template <class Accept>
bool StaticRayIndex::walkTerrain(const Terrain& g, const btVector3& o, const btVector3& d,
                                 float maxT, const Accept& accepts, float& best,
                                 btVector3& normal) const {
    // Clip the ray to the grid's box first.
    float lo[3] = {g.x, g.minY, g.z};
    float hi[3] = {g.x + (g.columns - 1) * g.cell, g.maxY, g.z + (g.rows - 1) * g.cell};
    // Capping with best lets a hit already found in a mesh or another grid shorten this walk.
    float t0 = 0, t1 = std::min(maxT, best);
    for (int k = 0; k < 3; ++k) {
        // The ray runs parallel to these two planes, so it is between them for its whole length or
        // not at all; dividing by d[k] would be meaningless.
        if (std::fabs(d[k]) < 1e-12f) {
            if (o[k] < lo[k] || o[k] > hi[k]) return false;
            continue;
        }
        float a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    // The whole grid is one collider, so the filter is asked once, and only if the ray meets the
    // box.
    if (!accepts(g.record)) return false;
    const int cellsX = g.columns - 1, cellsZ = g.rows - 1;
    btVector3 start = o + d * t0;
    // A start on the far edge gives an index one past the last cell: with 3 columns, cell 2 and
    // g.x = 0, x = 4 gives 2, clamped to 1.
    int cx = std::clamp(static_cast<int>(std::floor((start.x() - g.x) / g.cell)), 0, cellsX - 1);
    int cz = std::clamp(static_cast<int>(std::floor((start.z() - g.z) / g.cell)), 0, cellsZ - 1);
    const float inf = 1e30f;
    int stepX = d.x() > 0 ? 1 : -1, stepZ = d.z() > 0 ? 1 : -1;
    // Ray distance at which the next grid line in x is crossed; deltaX is the distance between
    // such lines. With g.x = 0, cell = 2, o.x = 1 and d.x = 0.5 the first crossing is at (2 - 1) /
    // 0.5 = 2, and the next one 4 further on, at 6.
    float nextX = std::fabs(d.x()) < 1e-12f
                      ? inf
                      : (g.x + (cx + (stepX > 0 ? 1 : 0)) * g.cell - o.x()) / d.x();
    float nextZ = std::fabs(d.z()) < 1e-12f
                      ? inf
                      : (g.z + (cz + (stepZ > 0 ? 1 : 0)) * g.cell - o.z()) / d.z();
    float deltaX = std::fabs(d.x()) < 1e-12f ? inf : g.cell / std::fabs(d.x());
    float deltaZ = std::fabs(d.z()) < 1e-12f ? inf : g.cell / std::fabs(d.z());
    float enter = t0;
    bool found = false;
    while (cx >= 0 && cz >= 0 && cx < cellsX && cz < cellsZ && enter <= t1) {
        float leave = std::min({nextX, nextZ, t1});
        // Height changes linearly along the ray, so the two ends bound it within this cell. The
        // small margin below keeps rounding from skipping a surface the ray just touches.
        float ya = o.y() + d.y() * enter, yb = o.y() + d.y() * leave;
        std::size_t cell = static_cast<std::size_t>(cz) * cellsX + cx;
        if (std::max(ya, yb) >= g.cellMin[cell] - 1e-4f &&
            std::min(ya, yb) <= g.cellMax[cell] + 1e-4f) {
            auto vertex = [&](int c, int r) {
                return btVector3(g.x + c * g.cell,
                                 g.heights[static_cast<std::size_t>(r) * g.columns + c],
                                 g.z + r * g.cell);
            };
            // The cell is split along the v10-v01 diagonal. Both triangles are wound so that their
            // normals point up, so a ray coming from below passes through.
            btVector3 v00 = vertex(cx, cz), v10 = vertex(cx + 1, cz), v01 = vertex(cx, cz + 1),
                      v11 = vertex(cx + 1, cz + 1);
            float t;
            if (hitTriangle(o, d, v00, v01, v10, best, t)) {
                best = t;
                normal = (v01 - v00).cross(v10 - v00).normalized();
                found = true;
            }
            if (hitTriangle(o, d, v10, v01, v11, best, t)) {
                best = t;
                normal = (v01 - v10).cross(v11 - v10).normalized();
                found = true;
            }
            if (found) return true;  // cells are visited in order: the first hit is the nearest
        }
        // Cross whichever grid line comes first; on a tie z steps now and x in the next round at
        // the same distance. A vertical ray has both at inf, so enter jumps to 1e30 and the loop
        // ends after one cell, given a maxT below that.
        if (nextX < nextZ) {
            cx += stepX;
            enter = nextX;
            nextX += deltaX;
        } else {
            cz += stepZ;
            enter = nextZ;
            nextZ += deltaZ;
        }
    }
    return false;
}

// hit is written only when the result is true. A hit at exactly maxT does not count.
template <class Accept>
bool StaticRayIndex::raycast(const btVector3& origin, const btVector3& dir, float maxT,
                             const Accept& accepts, Hit& hit) const {
    float best = maxT;
    const Tri* found = nullptr;
    if (!nodes_.empty()) {
        // Per axis: which box face the ray meets first, and origin / direction precomputed, so
        // each box costs six multiply-adds and no branches.
        float inv[3], scaled[3];
        int nearLo[3];
        for (int i = 0; i < 3; ++i) {
            // A zero component becomes a huge inverse, so that axis either sets no limit or rules
            // the box out. For a box from 1 to 3, origin 2 gives about -1e30 to 1e30, while origin
            // 5 gives a negative exit and misses.
            inv[i] = 1.0f / (dir[i] != 0 ? dir[i] : 1e-30f);
            scaled[i] = origin[i] * inv[i];
            nearLo[i] = inv[i] >= 0;
        }
        // Each inner node popped adds at most two entries, a net gain of one per level, so 64
        // slots hold for leaves up to 63 levels below the root. The tree must not grow deeper.
        std::uint32_t stack[64];
        int top = 0;
        stack[top++] = 0;
        auto enter = [&](const Node& n, float& tNear) {
            float t0 = std::max(0.0f, (nearLo[0] ? n.lo[0] : n.hi[0]) * inv[0] - scaled[0]);
            float t1 = std::min(best, (nearLo[0] ? n.hi[0] : n.lo[0]) * inv[0] - scaled[0]);
            t0 = std::max(t0, (nearLo[1] ? n.lo[1] : n.hi[1]) * inv[1] - scaled[1]);
            t1 = std::min(t1, (nearLo[1] ? n.hi[1] : n.lo[1]) * inv[1] - scaled[1]);
            t0 = std::max(t0, (nearLo[2] ? n.lo[2] : n.hi[2]) * inv[2] - scaled[2]);
            t1 = std::min(t1, (nearLo[2] ? n.hi[2] : n.lo[2]) * inv[2] - scaled[2]);
            tNear = t0;
            return t0 <= t1;
        };
        while (top > 0) {
            const Node& n = nodes_[stack[--top]];
            float tNear;
            // The box is tested again when popped, because a hit found since it was pushed may
            // have lowered best below its near distance.
            if (!enter(n, tNear)) continue;
            if (n.count > 0) {
                for (std::uint32_t i = n.start; i < n.start + n.count; ++i) {
                    const Tri& tri = tris_[i];
                    float t;
                    // The filter is asked only about triangles that are hit. A refused one leaves
                    // best alone, so geometry behind it can still be found.
                    if (hitTriangle(origin, dir, vertices_[tri.v[0]], vertices_[tri.v[1]],
                                    vertices_[tri.v[2]], best, t) &&
                        accepts(records_[tri.record])) {
                        best = t;
                        found = &tri;
                    }
                }
                continue;
            }
            // Nearer child last on the stack, so it is walked first.
            const Node& l = nodes_[n.start];
            const Node& r = nodes_[n.start + 1];
            float tl, tr;
            bool hl = enter(l, tl), hr = enter(r, tr);
            if (hl && hr) {
                stack[top++] = tl < tr ? n.start + 1 : n.start;
                stack[top++] = tl < tr ? n.start : n.start + 1;
            } else if (hl) {
                stack[top++] = n.start;
            } else if (hr) {
                stack[top++] = n.start + 1;
            }
        }
    }
    btVector3 terrainNormal;
    const ColliderRecord* terrainRecord = nullptr;
    // A true result beats the mesh hit and the grids before it: with a mesh at 10 and grids at 12
    // and 7, the second grid wins.
    for (const Terrain& g : terrains_) {
        if (walkTerrain(g, origin, dir, maxT, accepts, best, terrainNormal))
            terrainRecord = g.record;
    }
    // Has to be checked before found, which may still point at a mesh triangle although best now
    // belongs to the terrain.
    if (terrainRecord) {
        hit.t = best;
        hit.normal = terrainNormal;
        hit.record = terrainRecord;
        return true;
    }
    if (!found) return false;
    const btVector3& a = vertices_[found->v[0]];
    hit.t = best;
    hit.normal = (vertices_[found->v[1]] - a).cross(vertices_[found->v[2]] - a).normalized();
    hit.record = records_[found->record];
    return true;
}

}  // namespace physics
