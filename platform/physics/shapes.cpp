// Checks on authored triangle meshes, so broken map geometry is refused with a reason.
#include "platform/physics/shapes.h"

#include <algorithm>
#include <cmath>

namespace physics {

// Returns the first problem found. Vertices are checked before triangles, so the cross products
// below work on finite numbers.
std::string TriangleMesh::validate() const {
    if (indices.empty()) return "mesh has no triangles";
    if (indices.size() % 3 != 0)
        return "index count " + std::to_string(indices.size()) + " is not a multiple of 3";
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const Vector3& v = vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            return "vertex " + std::to_string(i) + " is not a finite number";
        }
    }
    std::size_t usable = 0;
    for (std::size_t t = 0; t < triangleCount(); ++t) {
        std::uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        // Must come before the cross product, which reads the vertices through these indices.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) {
            return "triangle " + std::to_string(t) + " names a vertex beyond the " +
                   std::to_string(vertices.size()) + " given";
        }
        Vector3 n = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        // The cross product is twice the triangle's area long, so a squared length of 1e-12 means
        // an area of 5e-7. Thinner triangles are only left uncounted: a single usable one is
        // enough to accept the mesh.
        if (n.sqrMagnitude() > 1e-12f) ++usable;
    }
    if (usable == 0) return "every triangle is degenerate";
    return {};
}

float HeightfieldData::minHeight() const {
    float m = heights.empty() ? 0.0f : heights[0];
    for (float h : heights) m = std::min(m, h);
    return m;
}

float HeightfieldData::maxHeight() const {
    // Starting from the first height keeps an all-negative field right: heights -3 and -1 give -1,
    // not 0. An empty field gives 0.
    float m = heights.empty() ? 0.0f : heights[0];
    for (float h : heights) m = std::max(m, h);
    return m;
}

std::string HeightfieldData::validate() const {
    if (columns < 2 || rows < 2) return "a height field needs at least 2 columns and 2 rows";
    // Written as a negation so that NaN is refused too; infinity passes the first test and is
    // caught by the second.
    if (!(cellSize > 0) || !std::isfinite(cellSize)) return "the cell size must be above zero";
    if (heights.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {
        return "the height field needs columns x rows = " + std::to_string(columns * rows) +
               " heights";
    }
    for (float h : heights) {
        if (!std::isfinite(h)) return "a height is not a finite number";
    }
    return {};
}

}  // namespace physics
