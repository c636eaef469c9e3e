// Test helper: a fresh test world, current for the test, with its log at hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "platform/engine/world.h"

namespace core_test {

class WorldTest : public ::testing::Test {
protected:
    WorldTest() : world_(std::make_unique<engine::World>(engine::WorldOptions::ForTest("core"))), scope_(*world_) {}
    engine::World& world() { return *world_; }
    bool logged(engine::LogLevel level, std::string_view fragment) const {
        return world_->log().contains(level, fragment);
    }

private:
    std::unique_ptr<engine::World> world_;
    engine::World::Scope scope_;
};

}  // namespace core_test
