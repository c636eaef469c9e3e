// The "ClanMenu" scene: the clan screens (home with invitations and top clans, the own
// clan, creation, search with the clan card) and their row templates, as widget state
// that korvo-sim and the window client operate.
#pragma once

#include <string_view>

namespace engine {
class World;
}

namespace game {

inline constexpr std::string_view kClanMenuScene = "ClanMenu";
inline constexpr std::string_view kTopClanRowPrefab = "TopClanRow";
inline constexpr std::string_view kClanRequestRowPrefab = "ClanRequestRow";
inline constexpr std::string_view kClanMemberRowPrefab = "ClanMemberRow";

void BuildClanMenuScene(engine::World& world);
// Registers the "ClanMenu" scene and its row templates.
void RegisterClanMenuScene();

}  // namespace game
