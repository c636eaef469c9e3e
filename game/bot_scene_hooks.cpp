// The bots' map hooks, chained after the hooks already installed.
#include "game/bot_scene_hooks.h"

#include <set>

#include "bots/bot_view_ids.h"
#include "bots/kx_ai_cover_point.h"
#include "bots/kx_ai_covert_point_manager.h"
#include "bots/kx_ai_mananger.h"
#include "core/kx_object_pooling.h"
#include "game/bot_template.h"
#include "game/player_template.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"
#include "weapons/weapon_prefabs.h"

namespace game {

namespace {
template <class Slot, class F>
void chain(Slot& slot, F fn) {
    slot = [previous = std::move(slot), fn = std::move(fn)](auto&&... args) {
        if (previous) previous(args...);
        fn(args...);
    };
}

// The largest room bots fill: every slot of it may fire at once.
constexpr int kBotRoomSize = 16;
constexpr int kDeathIcons = 8;

void ensurePools(engine::GameObject& root) {
    kx_ObjectPooling* pool = kx_ObjectPooling::Instance();
    if (!pool) {
        engine::GameObject& go = engine::GameObject::Create(root.world(), "BotPools");
        go.transform().setParent(&root.transform(), false);
        pool = &go.AddComponent<kx_ObjectPooling>();
    }
    if (pool->poolSize("bullet") == 0) kx_WeaponPrefabs::AddPools(*pool, kBotRoomSize);
    kx_WeaponPrefabs::Register(root.world());  // the grenades' templates
    if (pool->poolSize("deathicon") == 0) {
        pool->pooledPrefabs.push_back({"deathicon", std::string(kDeathIconTemplate), kDeathIcons});
        pool->RegisterPools();
    }
}
}  // namespace

void PlaceBotObjects(engine::GameObject& root) {
    RegisterPlayerTemplates();  // the death icon's template
    RegisterBotTemplates();
    ensurePools(root);
    engine::GameObject& go = engine::GameObject::Create(root.world(), "AIManager");
    go.transform().setParent(&root.transform(), false);
    go.AddComponent<kx_AICovertPointManager>();
    go.AddComponent<net::NetworkView>().SetSceneViewID(bots::kBotManagerViewId);
    go.AddComponent<kx_AIMananger>();
}

void InstallBotHooks(MapBuildHooks& hooks) {
    // Process-wide set-up code, like the hooks themselves: not game state.
    static std::set<const MapBuildHooks*> installed;
    if (!installed.insert(&hooks).second) return;
    chain(hooks.coverPoint, [](engine::GameObject& go, const MapCoverPoint& c, int) {
        go.AddComponent<kx_AICoverPoint>().Crouch = c.crouch;
    });
    chain(hooks.built, [](engine::GameObject& root, const MapData& map) {
        // Neighbours once every point exists; the loader has checked their indices.
        if (engine::Transform* covers = root.transform().Find("CoverPoints")) {
            const auto& children = covers->children();
            for (std::size_t i = 0; i < map.coverPoints.size() && i < children.size(); ++i) {
                auto* point = children[i]->gameObject().GetComponent<kx_AICoverPoint>();
                if (!point) continue;
                for (int n : map.coverPoints[i].neighbours)
                    if (n >= 0 && static_cast<std::size_t>(n) < children.size())
                        if (auto* other = children[static_cast<std::size_t>(n)]
                                              ->gameObject()
                                              .GetComponent<kx_AICoverPoint>())
                            point->NeighbordPoints.emplace_back(other);
            }
        }
        PlaceBotObjects(root);
    });
}

}  // namespace game
