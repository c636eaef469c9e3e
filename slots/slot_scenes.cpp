// Building the machine's scenes: the objects, behaviours and dialogs each one holds.
#include "slots/slot_scenes.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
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

void addCommon(engine::World& world) {
    QeSetting::Ensure(world);
    addObject<SlotSound>(world, "Sound");
    addObject<UISGMessage>(world, "UISGMessage");
    addObject<UISGShop>(world, "UISGShop");
    addObject<UISGOption>(world, "UISGOption");
}

}  // namespace

void buildIntroScene(engine::World& world) {
    QeSetting::Ensure(world);
    addObject<SceneIntro>(world, "Intro");
}

void buildLobbyScene(engine::World& world) {
    addCommon(world);
    addObject<SceneLobby>(world, "Lobby");
}

void buildSlotGameScene(engine::World& world) {
    auto machine = loadAuthoredMachine(world);
    buildSlotGameSceneWith(world, machine ? &*machine : nullptr);
}

void buildSlotGameSceneWith(engine::World& world, const SlotMachineDef* machine) {
    addCommon(world);
    if (machine) addObject<SlotGame>(world, "SlotGame").setMachine(*machine);
    addObject<UISGSplash>(world, "UISGSplash");
    addObject<UIDoubleGame>(world, "UIDoubleGame");
    addObject<UISGPayTable>(world, "UISGPayTable");
    addObject<SceneSlotGame>(world, "SceneSlotGame");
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
