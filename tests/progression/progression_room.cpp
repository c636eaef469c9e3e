// The progression room helpers.
#include "progression_room.h"

#include <algorithm>

#include "core/enums.h"
#include "core/kx_event_handler.h"
#include "core/properties_keys.h"
#include "match/kx_game_manager.h"
#include "periphery/kx_mini_map_item.h"
#include "platform/net/views/network_view.h"
#include "player/kx_player_health_manager.h"
#include "progression/kx_helicopter_support_ai.h"
#include "progression/kx_level_manager.h"

namespace progression_test {

// Builds the room first, because the driver is constructed on a reference to it and has to work on
// a room that already exists.
ProgressionRoom::ProgressionRoom(GameMode mode, game::RoomConnection connection) : mode_(mode) {
    game::SimRoom::Options o;
    o.mode = mode;
    o.roomName = "progression";
    o.goal = 1000;  // no scripted kill count ends the round
    room_ = std::make_unique<game::SimRoom>(o, std::move(connection));
    driver_ = std::make_unique<game::ProgressionDriver>(*room_);
}

// Keeps the nicknames, since saw() later goes through them to ask each client. Players are put
// into teams in every mode except FFA and GR.
void ProgressionRoom::join(const std::vector<std::string>& nicks) {
    nicks_ = nicks;
    ASSERT_TRUE(driver_->JoinAndSpawn(nicks, mode_ != GameMode::FFA && mode_ != GameMode::GR));
}

std::size_t ProgressionRoom::copies(const std::string& nick) { return driver_->Copies(nick); }

net::ActorNumber ProgressionRoom::actorOf(const std::string& nick) {
    return client(nick).client().localActor();
}

void ProgressionRoom::kill(const std::string& killer, const std::string& victim) {
    // A fatal assertion returns from this helper alone, not from the test that called it. A failed
    // kill is recorded, but the test's next lines still run.
    ASSERT_TRUE(driver_->Kill(killer, victim)) << killer << " could not kill " << victim;
}

bool ProgressionRoom::use(const std::string& nick, Korvo::Addon::KillStreak::AbilityType type) {
    return driver_->Use(nick, type);
}

ProgressionProbe& ProgressionRoom::probe(const std::string& nick) {
    return ProgressionProbe::Of(client(nick).world);
}

// Instance() answers for the current world, so the client's world is made current for the look-up.
// The scope ends on return, while the reference stays with that client's handler. The pointer is
// dereferenced unchecked, so the client must already have one.
kx_KillStreakHandler& ProgressionRoom::handler(const std::string& nick) {
    engine::World::Scope scope(client(nick).world);
    return *kx_KillStreakHandler::Instance();
}

// Returns the nicknames whose own client showed the text, in the order in which they joined, so a
// test can compare the result with a plain list.
std::vector<std::string> ProgressionRoom::saw(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& n : nicks_)
        if (probe(n).saw(text)) out.push_back(n);
    return out;
}

// Gives the level as the viewer's client sees it, worked out from its own copy of the player's
// properties, so it also tests that the score was published. The result is -1 when the viewer has
// no room, does not know the player, or has no level table or entry.
int ProgressionRoom::levelOf(const std::string& viewer, const std::string& player) {
    game::SimClient& v = client(viewer);
    engine::World::Scope scope(v.world);
    const net::Room* r = v.client().room();
    const net::Player* p = r ? r->player(actorOf(player)) : nullptr;
    const kx_LevelManager* levels = kx_LevelManager::Instance();
    const auto* info = p && levels ? levels->GetPlayerLevelInfo(*p) : nullptr;
    return info ? info->LevelID : -1;
}

int ProgressionRoom::liveHelicopters(const std::string& viewer) {
    int n = 0;
    for (auto* h : client(viewer).world.findObjectsOfType<kx_HelicopterSupportAI>(true))
        n += h->isDestroying() ? 0 : 1;
    return n;
}

// True when each living enemy has a visible marker and there is at least one such enemy. With two
// living enemies marked and a third dead the answer is true; if one of the two markers is hidden
// it is false.
bool ProgressionRoom::markersShown(const std::string& viewer) {
    // The markers of the enemies alive now.
    kx_KillStreakHandler& h = handler(viewer);
    int live = 0;
    for (const auto& m : h.enemysMiniMapItems) {
        engine::Transform* actor = m.actor.get();
        // Enemies that are gone, being destroyed or inactive are passed over, so a marker left in
        // the list for a dead player does not decide the result.
        if (!actor || actor->gameObject().isDestroying() ||
            !actor->gameObject().activeInHierarchy())
            continue;
        ++live;
        if (!m.item.get() || !m.item->isShown()) return false;
    }
    // Without this, an empty list would count as all markers shown.
    return live > 0;
}

}  // namespace progression_test

namespace progression_test {
// Describes the marker state in one line for failure messages. For actors, A is alive and d dead,
// + means the actor object exists and x that it does not. For markers, + is an active actor, - an
// inactive one and x none, followed by S for shown, h for hidden or ? for no item. "Bob+h" is thus
// an active enemy whose marker is hidden.
std::string ProgressionRoom::describeMarkers(const std::string& viewer) {
    kx_KillStreakHandler& h = handler(viewer);
    std::string out =
        "auvs " + std::to_string(h.activeAUVs) + " handlers " +
        std::to_string(client(viewer).world.findObjectsOfType<kx_KillStreakHandler>(true).size()) +
        " actors";
    {
        // The scope is needed for the Instance() call below, as the one opened inside handler()
        // ended when that call returned.
        engine::World::Scope scope(client(viewer).world);
        if (kx_GameManager* m = kx_GameManager::Instance())
            for (const KorvoPlayer& p : m->OthersActorsInScene)
                out += " " + p.Name + (p.isAlive ? "A" : "d") + (p.Actor.get() ? "+" : "x");
    }
    out += " markers:";
    for (const auto& m : h.enemysMiniMapItems) {
        engine::Transform* a = m.actor.get();
        out += " " + m.name + (a ? (a->gameObject().activeInHierarchy() ? "+" : "-") : "x") +
               (m.item.get() ? (m.item->isShown() ? "S" : "h") : "?");
    }
    return out;
}
}  // namespace progression_test
