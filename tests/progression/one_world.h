// Test helper: one World with the game data, for the progression's unit tables; a signed-in
// account on demand.
#pragma once

#include <gtest/gtest.h>

#include "account/kx_data_base.h"
#include "core/kx_game_data.h"
#include "platform/engine/world.h"

namespace progression_test {

class OneWorld : public ::testing::Test {
  protected:
    OneWorld() : world_(engine::WorldOptions::ForTest("progression")), scope_(world_) {
        kx_GameData::Instance();
    }
    engine::World& world() { return world_; }
    // A signed-in account with that score, coins and purchase line.
    kx_DataBase& signIn(int score = 0, int coins = 0, const std::string& purchases = {},
                        const std::string& loadouts = {}) {
        kx_DataBase& db = kx_DataBase::Create(world_);
        LoginUserInfo u;
        u.LoginName = "ann";
        u.NickName = "Ann";
        u.ID = 7;
        u.Score = score;
        u.Coins = coins;
        u.ShopData.rawItems = purchases;
        u.metaData.rawData.WeaponsLoadouts = loadouts;
        db.OnLogin(u);
        return db;
    }
    bool logged(engine::LogLevel level, std::string_view text) {
        return world_.log().contains(level, text);
    }

  private:
    engine::World world_;
    engine::World::Scope scope_;
};

}  // namespace progression_test
