// Setting up the client's World: scenes, templates, the backend address, the room server.
#include "apps/korvo-client/client_world.h"

#include <filesystem>

#include "account/kx_veyra_data_base.h"
#include "game/account_scenes.h"
#include "game/bot_template.h"
#include "game/clan_menu_scene.h"
#include "game/main_menu_scene.h"
#include "game/map_scene_builder.h"
#include "game/player_template.h"
#include "game/social_scene_hooks.h"
#include "game/weapon_parts.h"
#include "platform/connections/connection_provider.h"
#include "platform/engine/scene.h"

namespace client {

namespace {

void registerGame(const std::filesystem::path& assets) {
    game::RegisterAccountScenes();
    game::RegisterMainMenuScene();
    game::RegisterClanMenuScene();
    game::RegisterPlayerTemplates();
    game::RegisterBotTemplates();
    // Every authored map is a scene of its own name.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(assets / "maps", ec)) {
        if (entry.path().extension() != ".json") continue;
        const std::string map = entry.path().stem().string();
        if (!engine::SceneRegistry::has(map)) game::RegisterMapScene(map, map);
    }
    game::InstallSocialHooks();
    // The map scenes bring the match, players, progression and bots; the guns' pools and
    // the weapon HUD come with these.
    game::InstallWeaponHooks();
}

}  // namespace

std::unique_ptr<engine::World> MakeClientWorld(const ClientOptions& options) {
    engine::WorldOptions wo;
    wo.name = "client";
    wo.realClock = options.fixedDt <= 0.0f;
    if (options.fixedDt > 0.0f) wo.frameTime = options.fixedDt;
    wo.touch = options.touch;
    wo.logToFile = true;
    wo.logEcho = true;
    if (!options.dataDir.empty()) wo.dataDir = options.dataDir;
    auto world = std::make_unique<engine::World>(wo);
    engine::World::Scope scope(*world);
    registerGame(world->assetsDir());

    kx_VeyraDataBase settings = kx_VeyraDataBase::Instance();
    if (!options.backend.empty()) {
        settings.PhpHostPath = options.backend;
        if (settings.PhpHostPath.back() != '/') settings.PhpHostPath += '/';
    }
    kx_VeyraDataBase::SetInstance(settings);
    if (!options.server.empty())
        connections::ConnectionProvider::Of(*world).setRoutes(
            connections::ServiceRoutes::Remote(options.server));
    world->scenes().loadSceneNow(game::kLoginScene);
    return world;
}

}  // namespace client
