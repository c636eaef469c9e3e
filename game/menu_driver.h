// Operating menu widgets by their path, as a player would: press a button, type into a
// field, choose a drop-down option, flip a toggle, and read what a text shows. Tests,
// korvo-sim and scripted runs drive the menus only through these. Each action answers
// whether it happened (the widget exists, is of that kind and can be used now).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class World;
}

namespace game::menu {

bool Press(engine::World& world, std::string_view path);
bool Type(engine::World& world, std::string_view path, std::string_view text);
bool Choose(engine::World& world, std::string_view path, int option);
bool SetToggle(engine::World& world, std::string_view path, bool on);

// Exists and is active in the hierarchy.
bool Shown(engine::World& world, std::string_view path);
// A button that can be pressed now.
bool Usable(engine::World& world, std::string_view path);
// What the element's text shows (or its first text child's, such as a button's label), as
// a player reads it; empty when there is none.
std::string TextOf(engine::World& world, std::string_view path);
std::vector<std::string> Options(engine::World& world, std::string_view path);
int ChosenOption(engine::World& world, std::string_view path);

}  // namespace game::menu
