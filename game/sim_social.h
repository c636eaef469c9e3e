// The social walk of korvo-sim and its test: three players with accounts (alice, bob,
// carol) signed in through the "Login" scene and a guest (dave), one World each, through the
// clan scene, the main menu's friend panel and lobby chat, a waiting room and a match of two
// against two, operated through their widgets. What each World sees comes out as
// "player/place: text" lines ("alice/friends: bob [ONLINE] room R1").
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/connections/connection_provider.h"

namespace connections {
class LocalServices;
}

namespace game {

struct SocialWalkSetup {
    std::string backendUrl;  // http://127.0.0.1:PORT/
    std::string secretKey;   // the installation's shared secret
    // Registered before the walk: the players' logins end in this (a running backend keeps
    // earlier runs' accounts); their nicknames too unless empty.
    std::string nameSuffix;
    connections::ServiceRoutes routes;
    // The in-process services (their clock moves with the frames), or none for a
    // korvo-roomd (the frames then pass in real time).
    connections::LocalServices* local = nullptr;
    std::uint64_t seed = 1;
    std::filesystem::path dataDir;  // the players' data folders
};

struct SocialWalkResult {
    std::vector<std::string> lines;
    std::vector<std::string> failures;
    bool finished = false;
    bool ok() const { return finished && failures.empty(); }
};

SocialWalkResult RunSocialWalk(const SocialWalkSetup& setup,
                               const std::function<void(const std::string&)>& onLine = {});

}  // namespace game
