// Test helper: a fresh test world made current for the test's scope, whose log lines the
// test reads back by level and fragment.
#pragma once

#include <memory>
#include <string_view>

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace leaf_test {

class CapturedLog {
  public:
    explicit CapturedLog(engine::WorldOptions options = engine::WorldOptions::ForTest("leaf"))
        : world_(std::make_unique<engine::World>(std::move(options))), scope_(*world_) {}
    bool has(engine::LogLevel level, std::string_view fragment) const {
        return world_->log().contains(level, fragment);
    }
    engine::World& world() { return *world_; }

  private:
    std::unique_ptr<engine::World> world_;
    engine::World::Scope scope_;
};

}  // namespace leaf_test
