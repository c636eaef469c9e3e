// The match's map hooks, chained after the hooks already installed.
#include "game/match_scene_hooks.h"

#include <set>

#include "core/kx_object_pooling.h"
#include "game/player_template.h"
#include "match/match_scene.h"
#include "platform/engine/world.h"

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
    chain(hooks.flag, [](engine::GameObject& go, const MapFlag& f) {
        match::PlaceFlag(go, static_cast<Team>(f.team));
    });
    chain(hooks.built, [](engine::GameObject& root, const MapData&) {
        match::PlaceMatchObjects(root);
        // The pool the players' deaths take their team mates' death icons from.
        if (!root.world().findObjectOfType<kx_ObjectPooling>(true)) {
            engine::GameObject& go = engine::GameObject::Create(root.world(), "ObjectPooling");
            go.transform().setParent(&root.transform(), false);
            auto& pool = go.AddComponent<kx_ObjectPooling>();
            pool.pooledPrefabs.push_back({"deathicon", std::string(kDeathIconTemplate), 4});
            pool.RegisterPools();
        }
    });
}

}  // namespace game
