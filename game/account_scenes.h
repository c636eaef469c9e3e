// The account scenes: "Login" (sign-in, registration, the signed-in panel, the ranking and
// the player's support window) and "AdminPanel" (the staff panel, coin operations, backend
// figures and the ticket list), with the rows they instantiate. Widgets are named so that
// a driver reaches them by path ("Login/SignIn/UserName", "AdminPanel/Search").
#pragma once

#include "platform/engine/world.h"

namespace game {

inline constexpr const char* kLoginScene = "Login";
inline constexpr const char* kAdminPanelScene = "AdminPanel";

void BuildLoginScene(engine::World& world);
void BuildAdminPanelScene(engine::World& world);
// Registers both scenes and the "RankingRow" and "SupportTicketRow" prefabs, process-wide.
void RegisterAccountScenes();

}  // namespace game
