// The match's map hooks, chained after the hooks already installed.
#include "game/match_scene_hooks.h"

#include <set>

#include "match/match_scene.h"

namespace game {

namespace {
template <class Slot, class F>
void chain(Slot& slot, F fn) {
    slot = [previous = std::move(slot), fn = std::move(fn)](auto&&... args) {
        if (previous) previous(args...);
        fn(args...);
    };
}
}  // namespace

void InstallMatchHooks(MapBuildHooks& hooks) {
    // Process-wide set-up code, like the hooks themselves: not game state.
    static std::set<const MapBuildHooks*> installed;
    if (!installed.insert(&hooks).second) return;
    chain(hooks.spawnPoint, [](engine::GameObject& go, const MapSpawnPoint& s) {
        match::PlaceSpawnPoint(go, static_cast<Team>(s.team), s.spreadRadius);
    });
    chain(hooks.built,
          [](engine::GameObject& root, const MapData&) { match::PlaceMatchObjects(root); });
}

}  // namespace game
