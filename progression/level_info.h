// One level of the level table: its name, the total score at which it is reached, its icon
// and its number.
#pragma once

#include <string>

#include "core/asset_reader.h"

namespace Korvo::Addon::LevelManager {

struct LevelInfo {
    std::string Name = "Level";
    int ScoreNeeded = 0;
    std::string Icon;
    int LevelID = 0;

    void readFrom(const AssetReader& r) {
        r.field("Name", Name);
        r.field("ScoreNeeded", ScoreNeeded);
        r.field("Icon", Icon);
        r.field("LevelID", LevelID);
    }
};

}  // namespace Korvo::Addon::LevelManager
