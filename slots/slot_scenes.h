// The machine's three scenes as builders: the intro ("SlotIntro"), "Lobby" and
// "SlotGame", with the machine read from the asset "slots/machine".
#pragma once

namespace engine {
class SceneManager;
class World;
}  // namespace engine

namespace Korvo::Slots {

inline constexpr const char* kIntroScene = "SlotIntro";
inline constexpr const char* kLobbyScene = "Lobby";
inline constexpr const char* kSlotGameScene = "SlotGame";
inline constexpr const char* kMachineAsset = "slots/machine";

// For one world only (tests, or a program hosting the shooter's scenes as well).
void addSlotScenes(engine::SceneManager& scenes);
// For every world of the process.
void registerSlotScenes();

void buildIntroScene(engine::World& world);
void buildLobbyScene(engine::World& world);
void buildSlotGameScene(engine::World& world);

struct SlotMachineDef;
// The machine scene around a given machine (none: the scene of a refused machine).
void buildSlotGameSceneWith(engine::World& world, const SlotMachineDef* machine);

}  // namespace Korvo::Slots
