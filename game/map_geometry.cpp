// Grouping of static geometry into meshes by tag, layer and patch.
#include "game/map_geometry.h"

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <tuple>

#include "platform/physics/layers.h"

namespace game {

// Merges the triangle pieces in one pass: the bounding box of a piece gives its centre, and the
// patch of that centre, with tag and layer, picks the group that receives it. Pieces with a
// heightfield or without vertices are left out. Groups come out sorted by that key.
std::vector<StaticMeshGroup> GroupStaticGeometry(const MapData& map) {
    std::map<std::tuple<std::string, int, int, int>, StaticMeshGroup> groups;
    for (const MapGeometry& piece : map.geometry) {
        if (piece.heightfield || piece.mesh.vertices.empty()) continue;
        Vector3 lo = piece.mesh.vertices.front(), hi = lo;
        for (const Vector3& v : piece.mesh.vertices) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        Vector3 centre = (lo + hi) * 0.5f;
        // Floor keeps patches equal in width across zero: a centre at x = -5 gives -1 and 5 gives
        // 0, where a plain cast would put both in 0.
        auto px = static_cast<int>(std::floor(centre.x / kPatchSize));
        auto pz = static_cast<int>(std::floor(centre.z / kPatchSize));
        StaticMeshGroup& g = groups[{piece.tag, piece.layer, px, pz}];
        if (!g.mesh) {
            g.name = fmt::format("{} {} {},{}", piece.tag,
                                 physics::Layers::LayerToName(piece.layer), px, pz);
            g.tag = piece.tag;
            g.layer = piece.layer;
            g.mesh = std::make_shared<physics::TriangleMesh>();
        }
        // Taken before the insert: after 8 earlier vertices, the piece's index 3 is stored as 11.
        auto base = static_cast<std::uint32_t>(g.mesh->vertices.size());
        g.mesh->vertices.insert(g.mesh->vertices.end(), piece.mesh.vertices.begin(),
                                piece.mesh.vertices.end());
        for (std::uint32_t i : piece.mesh.indices) g.mesh->indices.push_back(base + i);
    }
    std::vector<StaticMeshGroup> out;
    out.reserve(groups.size());
    for (auto& [key, g] : groups) out.push_back(std::move(g));
    return out;
}

}  // namespace game
