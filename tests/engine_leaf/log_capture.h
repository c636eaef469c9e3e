// Test helper: the log lines written while a test runs, read back by level and fragment.
// Lines go to the world the helper enters, as every engine log line does.
#pragma once

#include <memory>
#include <string_view>

#include "platform/engine/log.h"
#if __has_include("platform/engine/world.h")
#include "platform/engine/world.h"
#define LEAF_TEST_HAS_WORLD 1
#endif

namespace leaf_test {

#ifdef LEAF_TEST_HAS_WORLD
class CapturedLog {
public:
    CapturedLog() : world_(std::make_unique<engine::World>(engine::WorldOptions{})), scope_(*world_) {}
    bool has(engine::LogLevel level, std::string_view fragment) const { return world_->log().contains(level, fragment); }
    engine::World& world() { return *world_; }

private:
    std::unique_ptr<engine::World> world_;
    engine::World::Scope scope_;
};
#else
class CapturedLog {
public:
    CapturedLog() { engine::shimLog().clear(); }
    bool has(engine::LogLevel level, std::string_view fragment) const {
        for (const auto& e : engine::shimLog())
            if (e.level == level && e.text.find(fragment) != std::string_view::npos) return true;
        return false;
    }
};
#endif

}  // namespace leaf_test
