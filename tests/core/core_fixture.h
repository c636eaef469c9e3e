// Test helpers: a fresh test world, current for the test, with its log at hand; and a
// world whose assets folder holds a GameData written by the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/world.h"

namespace core_test {

class WorldTest : public ::testing::Test {
  protected:
    explicit WorldTest(engine::WorldOptions options = engine::WorldOptions::ForTest("core"))
        : world_(std::make_unique<engine::World>(std::move(options))), scope_(*world_) {}
    engine::World& world() { return *world_; }
    bool logged(engine::LogLevel level, std::string_view fragment) const {
        return world_->log().contains(level, fragment);
    }

  private:
    std::unique_ptr<engine::World> world_;
    engine::World::Scope scope_;
};

// A world reading its assets from a fresh folder; write GameData with gameData(json).
class AssetWorldTest : public WorldTest {
  protected:
    AssetWorldTest() : WorldTest(optionsWithAssets()) {}
    void gameData(std::string_view json) {
        std::ofstream(world().assetsDir() / "GameData.json") << json;
    }

  private:
    static engine::WorldOptions optionsWithAssets() {
        engine::WorldOptions o = engine::WorldOptions::ForTest("core-assets");
        o.assetsDir = o.dataDir / "assets";
        std::filesystem::create_directories(o.assetsDir);
        return o;
    }
};

}  // namespace core_test
