// The progression's templates and map hooks.
#include "game/progression_parts.h"

#include <set>

#include "core/kx_game_data.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_lobby_ui.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"
#include "progression/kx_class_customize.h"
#include "progression/kx_helicopter_support.h"
#include "progression/kx_helicopter_support_ai.h"
#include "progression/kx_kill_streak_handler.h"
#include "progression/kx_level_manager.h"
#include "progression/kx_level_preview.h"
#include "progression/kx_menu_buttons.h"
#include "progression/kx_missile.h"
#include "progression/kx_missile_gust.h"
#include "progression/kx_shop_data.h"
#include "progression/kx_shop_manager.h"
#include "progression/kx_soldier_preview.h"
#include "progression/kx_uav.h"
#include "progression/progression_scene.h"

namespace game {

namespace {
// One value for the strike's missile count, given to the executer and to every receiver.
constexpr int kGustOf = 3;

// Makes a bare object with no layout of its own; a caller that needs a place on the canvas adds a
// RectTransform itself.
engine::GameObject& child(engine::GameObject& parent, const char* name) {
    engine::GameObject& go = engine::GameObject::Create(parent.world(), name);
    go.transform().setParent(&parent.transform(), false);
    return go;
}
}  // namespace

void RegisterProgressionTemplates(engine::World& world) {
    engine::SceneManager& scenes = world.scenes();
    // The helicopter stands for the whole set: the five templates are registered together, so
    // finding this one means the others are there too. The check is per world, since each world's
    // scene manager holds its own prefabs.
    if (scenes.hasPrefab(kHelicopter)) return;
    scenes.addPrefab(kUavExecuter, [](engine::GameObject& root) { root.AddComponent<kx_UAV>(); });
    scenes.addPrefab(kHelicopterExecuter, [](engine::GameObject& root) {
        // The executer refers to the helicopter by name, so this must stay the name registered
        // below.
        root.AddComponent<kx_HelicopterSupport>().helicopterPrefab = kHelicopter;
    });
    scenes.addPrefab(kMissileGustExecuter, [](engine::GameObject& root) {
        root.AddComponent<kx_MissileGust>().gustOf = kGustOf;
    });
    scenes.addPrefab(kHelicopter, [](engine::GameObject& root) {
        // The only one of the five templates that is given a network view here.
        root.AddComponent<net::NetworkView>();
        kx_HelicopterSupportAI& ai = root.AddComponent<kx_HelicopterSupportAI>();
        ai.helixTransform = &child(root, "Helix").transform();
        engine::GameObject& firePoint = child(root, "FirePoint");
        // Two units below and two in front of the helicopter's origin.
        firePoint.transform().setLocalPosition({0, -2, 2});
        ai.firePoint = &firePoint.transform();
    });
    scenes.addPrefab(kSingleMissile,
                     [](engine::GameObject& root) { root.AddComponent<kx_Missile>(); });
}

void InstallProgressionHooks(MapBuildHooks& hooks) {
    // Process-wide set-up code, like the hooks themselves: not game state.
    static std::set<const MapBuildHooks*> installed;
    // Hooks already seen, by address, are left alone; otherwise each built map would get its
    // progression objects twice.
    if (!installed.insert(&hooks).second) return;
    ChainHook(hooks.built, [](engine::GameObject& root, const MapData&) {
        // The templates come before the objects that may ask for them by name. The handler is
        // looked up last, so one placed by the line between is found too; it then gets the same
        // missile count as the strike's executer.
        RegisterProgressionTemplates(root.world());
        progression::PlaceProgressionObjects(root);
        if (kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance())
            handler->gustOf = kGustOf;
    });
}

// Unlike the map hooks, these are assigned and not chained: whatever shop or classCustomization
// held before is replaced, and installing twice leaves the same result.
void InstallProgressionMenuHooks(MainMenuHooks& hooks) {
    hooks.shop = [](MainMenuParts& parts) {
        kx_ShopManager& shop = parts.shopWindow.AddComponent<kx_ShopManager>();
        // The callback stays with the shop after this hook has returned, so it captures a plain
        // pointer to the lobby UI and not the parts reference. The lobby UI must live as long as
        // the shop can report coins.
        kx_LobbyUI* ui = &parts.lobbyUI;
        shop.onCoinsChanged = [ui] { ui->UpdateCoinsText(); };
        // One entry per coin pack, whose id is the pack's index in CoinsPacks; the table's order
        // therefore decides which pack an entry stands for. Without shop data there are no
        // entries.
        if (const kx_ShopData* data = kx_ShopData::Instance())
            for (std::size_t i = 0; i < data->CoinsPacks.size(); ++i)
                child(parts.shopWindow, "CoinPack").AddComponent<kx_ShopCoinPackUI>().id =
                    static_cast<int>(i);
    };
    hooks.classCustomization = [](MainMenuParts& parts) {
        engine::GameObject& window = child(parts.canvas, "ClassCustomization");
        kx_ClassCustomize& screen = window.AddComponent<kx_ClassCustomize>();
        screen.SceneToReturn = std::string(kMainMenuScene);
        // The index serves as screen slot and, by the cast, as PlayerClass value, so the classes
        // must be numbered 0 to 3. The centres fall at x = -330, -110, 110 and 330; at a width of
        // 200 this leaves gaps of 20.
        for (int c = 0; c < 4; ++c) {
            engine::GameObject& go = child(window, "ClassButton");
            auto& rect = go.AddComponent<engine::ui::RectTransform>();
            rect.place({-330.0f + 220.0f * static_cast<float>(c), 300.0f}, {200.0f, 60.0f});
            screen.UI.ClassButtons[static_cast<std::size_t>(c)] = &rect;
            auto& button = go.AddComponent<kx_ClassButtonHandler>();
            button.m_ScriptTarget = &screen;
            button.m_PlayerClass = static_cast<PlayerClass>(c);
        }
        // The soldier carries one model per weapon of the table.
        kx_SoldierPreview& preview =
            child(window, "SoldierPreview").AddComponent<kx_SoldierPreview>();
        // Each model's id is its weapon's index in the table, so the two must keep the same order.
        // Without game data the soldier has no models.
        if (const kx_GameData* data = kx_GameData::Instance())
            for (std::size_t id = 0; id < data->AllWeapons.size(); ++id)
                preview.weapons.push_back(
                    {static_cast<int>(id), &child(preview.gameObject(), "WeaponModel")});
        screen.SoldierPreview = &preview;
        // The window is filled first and then starts closed.
        window.SetActive(false);
        kx_LevelPreview& levels =
            child(parts.addonButtons, "Levels").AddComponent<kx_LevelPreview>();
        // The lambda outlives this hook, so it holds the panel's address by value and no reference
        // to a local.
        kx_LevelPreview* shown = &levels;
        parts.lobby.Hooks.showLevelList = [shown] { shown->Refresh(); };
        // The lobby's level-up flag: the account's level when the menu opens, raised when
        // an update of the account crosses a level.
        if (kx_LevelManager* table = kx_LevelManager::Instance()) {
            table->Initialize();
            table->GetInfo();
        }
    };
}

}  // namespace game
