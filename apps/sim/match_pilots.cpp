// The players' hands in the map.
#include "apps/sim/match_pilots.h"

#include "match/kx_game_manager.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"

namespace sim::match {

Pilots::Pilots(MatchTable& table, std::size_t observer, const std::set<std::string>* idle)
    : table_(table), observer_(observer), idle_(idle) {
    table_.afterFrame = [this] { Frame(); };
}

Pilots::~Pilots() { table_.afterFrame = nullptr; }

void Pilots::Frame() {
    for (std::size_t i = 0; i < table_.size(); ++i) {
        MatchTable::Client& c = table_.client(i);
        if (c.left || (idle_ && idle_->count(c.nick)) || scripted.count(c.nick)) continue;
        if (c.world->scenes().activeSceneName() != table_.options().map) continue;
        auto& pilot = pilots_[c.nick];
        if (!pilot) pilot = std::make_unique<Autopilot>(*c.world, table_.options().seed * 7919 + i);
        pilot->Frame();
        if (i == observer_ && !boardHeld_) {
            // The observer keeps the scoreboard up (the key held) to read it at the end.
            const bool spawned = c.in([] {
                const kx_GameManager* m = kx_GameManager::Instance();
                return m && m->FirstSpawnDone();
            });
            if (spawned) {
                engine::Input::of(*c.world).scripted().keyDown(engine::KeyCode::N);
                boardHeld_ = true;
            }
        }
    }
}

}  // namespace sim::match
