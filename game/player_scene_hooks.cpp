// The player's map hooks, chained after the hooks already installed.
#include "game/player_scene_hooks.h"

#include <set>

#include "core/kx_object_pooling.h"
#include "game/player_template.h"
#include "platform/engine/game_object.h"
#include "player/kx_jump_platform.h"
#include "player/kx_ladder.h"

namespace game {

void InstallPlayerHooks(MapBuildHooks& hooks) {
    // Process-wide set-up code, like the hooks themselves: not game state.
    static std::set<const MapBuildHooks*> installed;
    if (!installed.insert(&hooks).second) return;
    RegisterPlayerTemplates();
    ChainHook(hooks.ladder, [](engine::GameObject& go, const MapLadder&) {
        go.AddComponent<Korvo::Runtime::Level::kx_Ladder>();
    });
    ChainHook(hooks.jumpPad, [](engine::GameObject& go, const MapJumpPad& pad) {
        go.AddComponent<Korvo::Runtime::Level::kx_JumpPlatform>().JumpForce = pad.force;
    });
    ChainHook(hooks.built, [](engine::GameObject& root, const MapData&) {
        if (kx_ObjectPooling::Instance()) return;
        engine::GameObject& go = engine::GameObject::Create(root.world(), "ObjectPooling");
        go.transform().setParent(&root.transform(), false);
        auto& pool = go.AddComponent<kx_ObjectPooling>();
        pool.pooledPrefabs.push_back({"deathicon", std::string(kDeathIconTemplate), 4});
        pool.RegisterPools();
    });
}

}  // namespace game
