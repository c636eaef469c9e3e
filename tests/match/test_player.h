// The player template of the match tests: a network view and a stand-in for the player's
// references and health. It announces remote copies to the match as the player's network
// sync does, and dies and credits kills through the same steps as the game's damage model
// (kill feed, counters, the match manager), so the match sees what a real player does.
#pragma once

#include <string>

#include "match/i_match_player.h"
#include "platform/engine/behaviour.h"

namespace engine {
class World;
}

namespace match_test {

class TestPlayer : public engine::Behaviour, public IMatchPlayer {
  public:
    bool dead = false;
    std::string ownerName;

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    bool remote_ = false;
};

// Registers "PlayerTeam1" and "PlayerTeam2" with the test player in this world.
void RegisterTestPlayerTemplates(engine::World& world);

}  // namespace match_test
