// The progression in map scenes: its scene objects, and the templates of the kill-streak
// abilities (the executers, the networked helicopter, the strike's missile).
#pragma once

#include "game/main_menu_scene.h"
#include "game/map_scene_builder.h"

namespace engine {
class World;
}

namespace game {

// Template names.
inline constexpr const char* kUavExecuter = "UAVExecuter";
inline constexpr const char* kHelicopterExecuter = "HelicopterExecuter";
inline constexpr const char* kMissileGustExecuter = "MissileGustExecuter";
inline constexpr const char* kHelicopter = "HelicopterSupportAI";
inline constexpr const char* kSingleMissile = "SingleMissile";

// Registers the templates with this world's scene manager.
void RegisterProgressionTemplates(engine::World& world);
// Adds the progression to `hooks`, after whatever the hooks already do. Installing twice
// into the same hooks adds nothing.
void InstallProgressionHooks(MapBuildHooks& hooks = DefaultMapHooks());

// Fills the main menu's shop window with the shop (opened with the window), and adds the
// class customisation window ("ClassCustomization", with a button per class and one per
// coin pack's purchase) and the level panel to the home window.
void InstallProgressionMenuHooks(MainMenuHooks& hooks = DefaultMainMenuHooks());

}  // namespace game
