// The bot manager as a player's death sees it: a bot killed a player. bots/ implements it
// on its bot manager, one per map scene; it is called only on the master client, once per
// death, and counts the kill and shares it with the room itself.
#pragma once

#include <string>

class IBotKillCounter {
  public:
    virtual ~IBotKillCounter() = default;
    virtual void SetBotKill(const std::string& killer) = 0;
};
