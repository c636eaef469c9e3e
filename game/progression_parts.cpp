// The progression's templates and map hooks.
#include "game/progression_parts.h"

#include <set>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"
#include "progression/kx_helicopter_support.h"
#include "progression/kx_helicopter_support_ai.h"
#include "progression/kx_kill_streak_handler.h"
#include "progression/kx_missile.h"
#include "progression/kx_missile_gust.h"
#include "progression/kx_uav.h"
#include "progression/progression_scene.h"

namespace game {

namespace {
// One value for the strike's missile count, given to the executer and to every receiver.
constexpr int kGustOf = 3;

engine::GameObject& child(engine::GameObject& parent, const char* name) {
    engine::GameObject& go = engine::GameObject::Create(parent.world(), name);
    go.transform().setParent(&parent.transform(), false);
    return go;
}
}  // namespace

void RegisterProgressionTemplates(engine::World& world) {
    engine::SceneManager& scenes = world.scenes();
    if (scenes.hasPrefab(kHelicopter)) return;
    scenes.addPrefab(kUavExecuter, [](engine::GameObject& root) { root.AddComponent<kx_UAV>(); });
    scenes.addPrefab(kHelicopterExecuter, [](engine::GameObject& root) {
        root.AddComponent<kx_HelicopterSupport>().helicopterPrefab = kHelicopter;
    });
    scenes.addPrefab(kMissileGustExecuter, [](engine::GameObject& root) {
        root.AddComponent<kx_MissileGust>().gustOf = kGustOf;
    });
    scenes.addPrefab(kHelicopter, [](engine::GameObject& root) {
        root.AddComponent<net::NetworkView>();
        kx_HelicopterSupportAI& ai = root.AddComponent<kx_HelicopterSupportAI>();
        ai.helixTransform = &child(root, "Helix").transform();
        engine::GameObject& firePoint = child(root, "FirePoint");
        firePoint.transform().setLocalPosition({0, -2, 2});
        ai.firePoint = &firePoint.transform();
    });
    scenes.addPrefab(kSingleMissile,
                     [](engine::GameObject& root) { root.AddComponent<kx_Missile>(); });
}

void InstallProgressionHooks(MapBuildHooks& hooks) {
    // Process-wide set-up code, like the hooks themselves: not game state.
    static std::set<const MapBuildHooks*> installed;
    if (!installed.insert(&hooks).second) return;
    ChainHook(hooks.built, [](engine::GameObject& root, const MapData&) {
        RegisterProgressionTemplates(root.world());
        progression::PlaceProgressionObjects(root);
        if (kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance())
            handler->gustOf = kGustOf;
    });
}

}  // namespace game
