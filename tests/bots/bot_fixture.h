// Test helpers for the bots on one world without a room: a flat floor with its navigation
// mesh, the dispatcher, the pools, the cover registry and the bot manager, bots built from
// their templates, and plain targets that stand where a test puts them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bots/kx_ai_shooter_agent.h"
#include "core/enums.h"
#include "platform/engine/world.h"

class kx_AICoverPoint;
class kx_AIMananger;

namespace bots_test {

class BotWorld : public ::testing::Test {
  protected:
    BotWorld();
    ~BotWorld() override;

    engine::World& world() { return world_; }
    // A bot of the team's template at `at`, facing +z, in a mode with teams unless told.
    kx_AIShooterAgent& bot(Team team, engine::Vector3 at, GameMode mode = GameMode::TDM);
    // A target with a network view (a player's stand-in) at `at`.
    engine::Transform& target(engine::Vector3 at, int viewId);
    kx_AICoverPoint& cover(engine::Vector3 at, bool crouch = true);
    kx_AIMananger& manager();
    // The brain's clock as a frame would set it.
    void now(kx_AIShooterAgent& brain);
    bool logged(std::string_view text) { return world_.log().contains(text); }

  private:
    engine::World world_;
    engine::World::Scope scope_;
    engine::GameObject* root_ = nullptr;
};

}  // namespace bots_test
