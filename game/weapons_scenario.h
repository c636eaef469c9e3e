// The weapons scenario of korvo-sim's match: four scripted clients on the Yard (Ann and Dee
// in Team1, Ben and Cid in Team2, friendly fire off) fire, reload, kill and throw, and every
// client's view is compared. One line per thing a player sees, with how many of the clients
// saw it, then a verdict; the same lines for the same seed on the in-process service.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace game {

struct WeaponsScenarioOptions {
    std::uint64_t seed = 1;
    std::string server;  // a korvo-roomd "HOST:PORT"; empty: the in-process room service
    std::function<void(const std::string& line)> print;
};

// Plays the scenario; true when every client agreed on everything checked.
bool RunWeaponsScenario(const WeaponsScenarioOptions& options);

}  // namespace game
