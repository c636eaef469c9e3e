// The match's map hooks, chained after the hooks already installed.
#include "game/match_scene_hooks.h"

#include <set>

#include "match/match_scene.h"

namespace game {

void InstallMatchHooks(MapBuildHooks& hooks) {
    // Process-wide set-up code, like the hooks themselves: not game state.
    static std::set<const MapBuildHooks*> installed;
    if (!installed.insert(&hooks).second) return;
    ChainHook(hooks.spawnPoint, [](engine::GameObject& go, const MapSpawnPoint& s) {
        match::PlaceSpawnPoint(go, static_cast<Team>(s.team), s.spreadRadius);
    });
    ChainHook(hooks.flag, [](engine::GameObject& go, const MapFlag& f) {
        match::PlaceFlag(go, static_cast<Team>(f.team));
    });
    ChainHook(hooks.built,
              [](engine::GameObject& root, const MapData&) { match::PlaceMatchObjects(root); });
}

}  // namespace game
