// Reads a map from its JSON text, checking everything a broken file could get wrong; a
// failure names the map and the piece that is wrong and nothing is half loaded.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "game/map_data.h"

namespace game {

struct MapLoadResult {
    std::optional<MapData> map;
    std::string error;  // empty on success
    explicit operator bool() const { return map.has_value(); }
};

// The game modes a map may list (the game's GameMode names).
bool IsKnownGameMode(std::string_view mode);

MapLoadResult LoadMap(const nlohmann::json& document, std::string_view mapName);
MapLoadResult LoadMapText(std::string_view text, std::string_view mapName);
// assets/maps/<mapName>.json under the assets folder.
MapLoadResult LoadMapFile(const std::filesystem::path& assetsDir, std::string_view mapName);

// Appends an oriented box as outward-facing triangles.
void AppendBox(physics::TriangleMesh& mesh, Vector3 center, Vector3 size, Quaternion rotation);

}  // namespace game
