// Collision shapes in the physics layer's own terms: primitives and shared triangle meshes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace physics {

using engine::Quaternion;
using engine::Vector3;

// Indexed triangles in the owner's local space; three indices per triangle.
struct TriangleMesh {
    std::vector<Vector3> vertices;
    std::vector<std::uint32_t> indices;

    std::size_t triangleCount() const { return indices.size() / 3; }
    // Why the mesh cannot be used, or empty when it can: no triangles, an index out of range,
    // a non-finite vertex, or only degenerate triangles.
    std::string validate() const;
};

// A regular grid of heights (terrain): columns along x, rows along z, heights row by row,
// the grid's first corner at the owner's origin. Rays walk it cell by cell.
struct HeightfieldData {
    int columns = 0;
    int rows = 0;
    float cellSize = 1.0f;
    std::vector<float> heights;

    float minHeight() const;
    float maxHeight() const;
    std::string validate() const;
};

enum class ShapeKind : std::uint8_t { Box, Sphere, Capsule, Mesh, Heightfield };

// One shape with its offset from the owner's origin. Capsules stand along the local y axis;
// `height` is the full height including both caps, as authors give it.
struct ShapeDesc {
    ShapeKind kind = ShapeKind::Box;
    Vector3 halfExtents{0.5f, 0.5f, 0.5f};
    float radius = 0.5f;
    float height = 2.0f;
    Vector3 center{};
    std::shared_ptr<const TriangleMesh> mesh;
    std::shared_ptr<const HeightfieldData> heightfield;

    static ShapeDesc Box(Vector3 halfExtents, Vector3 center = {}) {
        ShapeDesc s;
        s.kind = ShapeKind::Box;
        s.halfExtents = halfExtents;
        s.center = center;
        return s;
    }
    static ShapeDesc Sphere(float radius, Vector3 center = {}) {
        ShapeDesc s;
        s.kind = ShapeKind::Sphere;
        s.radius = radius;
        s.center = center;
        return s;
    }
    static ShapeDesc Capsule(float radius, float height, Vector3 center = {}) {
        ShapeDesc s;
        s.kind = ShapeKind::Capsule;
        s.radius = radius;
        s.height = height;
        s.center = center;
        return s;
    }
    static ShapeDesc Heightfield(std::shared_ptr<const HeightfieldData> data) {
        ShapeDesc s;
        s.kind = ShapeKind::Heightfield;
        s.heightfield = std::move(data);
        return s;
    }
    static ShapeDesc Mesh(std::shared_ptr<const TriangleMesh> mesh) {
        ShapeDesc s;
        s.kind = ShapeKind::Mesh;
        s.mesh = std::move(mesh);
        return s;
    }
};

}  // namespace physics
