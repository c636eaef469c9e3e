// kx_OverridePlayerPrefab: a map's own player templates per team, used in place of the game
// data's when the player model is not chosen by the selector.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"

class kx_OverridePlayerPrefab : public engine::Behaviour {
  public:
    std::string Team1Player;  // template names; empty falls back to the game data's
    std::string Team2Player;

  protected:
    void Awake() override;
};
