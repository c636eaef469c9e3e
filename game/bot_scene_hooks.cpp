// The bots' map hooks, chained after the hooks already installed.
#include "game/bot_scene_hooks.h"

#include <set>

#include "bots/bot_view_ids.h"
#include "bots/kx_ai_cover_point.h"
#include "bots/kx_ai_covert_point_manager.h"
#include "bots/kx_ai_mananger.h"
#include "core/properties_keys.h"
#include "game/bot_template.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"
#include "platform/net/views/network_view.h"

namespace game {

namespace {}  // namespace

void PlaceBotObjects(engine::GameObject& root) {
    RegisterBotTemplates();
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
    ChainHook(hooks.coverPoint, [](engine::GameObject& go, const MapCoverPoint& c, int) {
        go.AddComponent<kx_AICoverPoint>().Crouch = c.crouch;
    });
    ChainHook(hooks.built, [](engine::GameObject& root, const MapData& map) {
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
        // The bot manager belongs to rooms with bots (a map built before the join may get them).
        const net::Room* room = nullptr;
        if (net::NetworkService* service = net::NetworkService::Current())
            if (net::Client* c = service->client()) room = c->room();
        const net::NetValue* bots =
            room ? net::find(room->customProperties, PropertiesKeys::WithBotsKey) : nullptr;
        if (!room || (bots && bots->asBool(false))) PlaceBotObjects(root);
    });
}

}  // namespace game
