// How a map's static geometry becomes colliders: pieces merged into one mesh per surface tag,
// layer and patch of the map, so a cast only walks the meshes near it; terrain stays a grid.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/map_data.h"

namespace game {

struct StaticMeshGroup {
    std::string name;
    std::string tag;
    int layer = 0;
    std::shared_ptr<physics::TriangleMesh> mesh;
};

// Patches of kPatchSize metres; a piece belongs to the patch of its centre.
inline constexpr float kPatchSize = 24.0f;

std::vector<StaticMeshGroup> GroupStaticGeometry(const MapData& map);

}  // namespace game
