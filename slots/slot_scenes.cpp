// Building the machine's scenes: the objects, behaviours and dialogs each one holds.
#include "slots/slot_scenes.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"
#include "slots/qe_setting.h"
#include "slots/scene_intro.h"
#include "slots/scene_lobby.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_game.h"
#include "slots/slot_machine_def.h"
#include "slots/slot_sound.h"
#include "slots/ui_double_game.h"
#include "slots/uisg_message.h"
#include "slots/uisg_option.h"
#include "slots/uisg_pay_table.h"
#include "slots/uisg_shop.h"
#include "slots/uisg_splash.h"

namespace Korvo::Slots {

namespace {

template <class T>
T& addObject(engine::World& world, const char* name) {
    return engine::GameObject::Create(world, name).AddComponent<T>();
}

// A screen or dialog: a panel of the canvas carrying its behaviour, which builds its widgets.
template <class T>
T& addScreen(engine::GameObject& canvas, const char* name) {
    return engine::ui::CreatePanel(canvas, name).AddComponent<T>();
}

// The screen canvas and, above it, the dialogs' canvas.
struct Canvases {
    engine::GameObject& screen;
    engine::GameObject& dialogs;
};
Canvases makeCanvases(engine::World& world) {
    return {engine::ui::CreateCanvas(world, "Canvas", 0),
            engine::ui::CreateCanvas(world, "Dialogs", 10)};
}

// The authored machine, or none with every reason logged.
std::optional<SlotMachineDef> loadAuthoredMachine(engine::World& world) {
    try {
        MachineLoadResult loaded =
            loadMachine(engine::Resources::of(world).loadJson(kMachineAsset));
        for (const auto& e : loaded.errors) engine::Log::Error("Slot machine refused: " + e);
        return loaded.machine;
    } catch (const engine::AssetError& e) {
        engine::Log::Error(std::string("Slot machine refused: ") + e.what());
        return std::nullopt;
    }
}

void addCommon(engine::World& world, engine::GameObject& dialogs) {
    QeSetting::Ensure(world);
    addObject<SlotSound>(world, "Sound");
    addScreen<UISGShop>(dialogs, "UISGShop");
    addScreen<UISGOption>(dialogs, "UISGOption");
}

// The message dialog comes last, so it shows over every other dialog.
void addMessage(engine::GameObject& dialogs) { addScreen<UISGMessage>(dialogs, "UISGMessage"); }

}  // namespace

void buildIntroScene(engine::World& world) {
    QeSetting::Ensure(world);
    addScreen<SceneIntro>(engine::ui::CreateCanvas(world, "Canvas"), "Intro");
}

void buildLobbyScene(engine::World& world) {
    Canvases canvases = makeCanvases(world);
    addScreen<SceneLobby>(canvases.screen, "Lobby");
    addCommon(world, canvases.dialogs);
    addMessage(canvases.dialogs);
}

void buildSlotGameScene(engine::World& world) {
    auto machine = loadAuthoredMachine(world);
    buildSlotGameSceneWith(world, machine ? &*machine : nullptr);
}

void buildSlotGameSceneWith(engine::World& world, const SlotMachineDef* machine) {
    Canvases canvases = makeCanvases(world);
    // The reel engine first: it steps the reels before the scene reads them each frame.
    if (machine) addScreen<SlotGame>(canvases.screen, "SlotGame").setMachine(*machine);
    addScreen<SceneSlotGame>(canvases.screen, "SceneSlotGame");
    addCommon(world, canvases.dialogs);
    addScreen<UISGSplash>(canvases.dialogs, "UISGSplash");
    addScreen<UIDoubleGame>(canvases.dialogs, "UIDoubleGame");
    addScreen<UISGPayTable>(canvases.dialogs, "UISGPayTable");
    addMessage(canvases.dialogs);
}

void addSlotScenes(engine::SceneManager& scenes) {
    scenes.addScene(kIntroScene, buildIntroScene);
    scenes.addScene(kLobbyScene, buildLobbyScene);
    scenes.addScene(kSlotGameScene, buildSlotGameScene);
}

void registerSlotScenes() {
    engine::SceneRegistry::add(kIntroScene, buildIntroScene);
    engine::SceneRegistry::add(kLobbyScene, buildLobbyScene);
    engine::SceneRegistry::add(kSlotGameScene, buildSlotGameScene);
}

}  // namespace Korvo::Slots
