// A navigation mesh built from walkable triangles, with the queries bots plan with:
// nearest point on the mesh (with an area mask) and paths with their status and corners.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace nav {

using engine::Vector3;

// Area numbers and their bit in area masks, as authors and bots name them.
inline constexpr int kWalkableArea = 0;
inline constexpr int kNotWalkableArea = 1;
inline constexpr int kJumpArea = 2;
inline constexpr std::uint32_t kAllAreas = 0xFFFFFFFFu;

// The triangles to walk on, in world space; three indices per triangle.
struct NavGeometry {
    std::vector<Vector3> vertices;
    std::vector<int> indices;
    // Per triangle: 0 = an obstacle only (its top is never walked on); empty = all walkable.
    std::vector<std::uint8_t> walkable;
    // A link the mesh cannot see (a ladder): walkable both ways between its ends.
    struct Link {
        Vector3 start, end;
        float radius = 0.6f;
        int area = kJumpArea;
    };
    std::vector<Link> links;
};

// Agent size and the voxel resolution the mesh is built at.
struct NavBuildSettings {
    float agentRadius = 0.4f;
    float agentHeight = 1.8f;
    float agentMaxClimb = 0.4f;
    float agentMaxSlope = 45.0f;  // degrees
    float cellSize = 0.25f;
    float cellHeight = 0.1f;
    float maxEdgeLength = 12.0f;
    float maxSimplificationError = 1.3f;
    float minRegionSize = 4.0f;  // cells per side; smaller islands are dropped
    float detailSampleDistance = 6.0f;
    float detailSampleMaxError = 1.0f;
};

struct NavMeshHit {
    Vector3 position{};
    float distance = 0.0f;
    int area = 0;
    bool hit = false;
};

enum class NavMeshPathStatus : std::uint8_t { PathComplete, PathPartial, PathInvalid };

struct NavMeshPath {
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    std::vector<Vector3> corners;  // start, each turn, end
    void clear() {
        status = NavMeshPathStatus::PathInvalid;
        corners.clear();
    }
    float length() const;
};

// The built mesh as bytes: what the cache keeps and each world's NavMesh copies.
struct NavMeshData {
    std::vector<unsigned char> bytes;
    int polygons = 0;
    NavBuildSettings settings;
};

class NavMesh {
  public:
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Builds the mesh data; on failure returns none and says why in error.
    static std::shared_ptr<const NavMeshData> BuildData(const NavGeometry& geometry,
                                                        const NavBuildSettings& settings,
                                                        std::string& error);
    // A queryable mesh over its own copy of the data (Detour patches its tiles in place).
    static std::unique_ptr<NavMesh> Create(const NavMeshData& data, std::string& error);
    static std::unique_ptr<NavMesh> Build(const NavGeometry& geometry,
                                          const NavBuildSettings& settings, std::string& error);

    // The nearest point on the mesh within maxDistance of point, on an area in areaMask.
    bool SamplePosition(Vector3 point, NavMeshHit& hit, float maxDistance,
                        std::uint32_t areaMask = kAllAreas) const;
    // A path between the nearest mesh points of start and end; false when no path starts.
    bool CalculatePath(Vector3 start, Vector3 end, NavMeshPath& path,
                       std::uint32_t areaMask = kAllAreas) const;

    int polygonCount() const;
    const NavBuildSettings& settings() const { return settings_; }

    struct Impl;

  private:
    NavMesh();
    NavBuildSettings settings_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nav
