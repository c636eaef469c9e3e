// The players' hands in the map.
#include "apps/sim/match_pilots.h"

#include "match/kx_game_manager.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"

namespace sim::match {

Pilots::Pilots(MatchTable& table, const std::set<std::string>* idle) : table_(table), idle_(idle) {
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
        if (!boardHeld_.count(c.nick)) {
            // Every player keeps the scoreboard up (its key held): the final boards are read
            // off the screens and compared.
            const bool spawned = c.in([] {
                const kx_GameManager* m = kx_GameManager::Instance();
                return m && m->FirstSpawnDone();
            });
            if (spawned) {
                engine::Input::of(*c.world).scripted().keyDown(engine::KeyCode::N);
                boardHeld_.insert(c.nick);
            }
        }
    }
}

}  // namespace sim::match
