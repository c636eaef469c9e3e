// The scripted progression of a simulated room.
#include "game/sim_progression.h"

#include "core/kx_event_handler.h"
#include "match/kx_afk.h"
#include "platform/engine/game_object.h"
#include "platform/net/views/network_view.h"
#include "player/kx_health_probe.h"
#include "progression/kill_streak_weapon_id.h"
#include "progression/kx_kill_streak_handler.h"
#include "progression/kx_missile_gust.h"

namespace game {

namespace {
constexpr double kProtection = 5.6;  // seconds a new life cannot be hurt, and a little more
}

// Counts the worlds in which this player currently has a body. There is one client per nick, so
// nicks_.size() means that everyone sees him and 0 that he is gone everywhere.
std::size_t ProgressionDriver::Copies(const std::string& nick) const {
    std::size_t n = 0;
    for (const auto& c : room_.clients()) n += c->copyOf(nick) ? 1 : 0;
    return n;
}

// Keeps back_, the room time at which each player was last seen back in all worlds; 0 means not
// back yet. It has to run while the room steps, or a return is noted too late.
void ProgressionDriver::noteReturns() {
    // Looked at every tenth of a second: finding the copies walks every world's objects.
    if (room_.time() < nextLook_) return;
    nextLook_ = room_.time() + 0.1;
    for (const std::string& n : nicks_)
        if (back_[n] == 0 && Copies(n) == nicks_.size()) back_[n] = room_.time();
    // Scripted players are at their devices: the idle kick must not take them out.
    if (room_.time() < nextPresence_) return;
    nextPresence_ = room_.time() + 10.0;
    for (const auto& c : room_.clients())
        for (kx_AFK* afk : c->world.findObjectsOfType<kx_AFK>(true))
            afk->lastInput = static_cast<float>(c->world.time().time);
}

// The condition is never true, so the room runs for the whole time, with noteReturns() looking on.
void ProgressionDriver::StepFor(float seconds) {
    room_.StepUntil(
        [&] {
            noteReturns();
            return false;
        },
        seconds);
}

bool ProgressionDriver::JoinAndSpawn(const std::vector<std::string>& nicks, bool teams) {
    nicks_ = nicks;
    for (const std::string& n : nicks)
        if (!room_.Join(room_.AddClient(n))) return false;
    for (std::size_t i = 0; i < nicks.size(); ++i) {
        const Team team = !teams ? Team::All : (i % 2 == 0 ? Team::Team1 : Team::Team2);
        // Places the players 4 apart along x: four of them stand at -6, -2, 2 and 6.
        room_.Spawn(*room_.find(nicks[i]), team, {static_cast<float>(i) * 4.0f - 6.0f, 1, -15});
    }
    if (!room_.StepUntil(
            [&] {
                for (const std::string& n : nicks)
                    if (Copies(n) != nicks.size()) return false;
                return true;
            },
            10.0f))
        return false;
    for (const auto& c : room_.clients()) {
        engine::World::Scope scope(c->world);
        kx_EventHandler::CallOnMatchStart();
    }
    room_.StepFor(static_cast<float>(kProtection));
    // The protection has just been waited out, so the return is dated back by that time and the
    // first Kill() need not wait again.
    for (const std::string& n : nicks) back_[n] = room_.time() - kProtection;
    return true;
}

// Waits until the victim is back and can be hurt, deals the damage from the killer's world, and
// succeeds once the body is gone from each world.
bool ProgressionDriver::Kill(const std::string& killer, const std::string& victim) {
    if (!room_.StepUntil(
            [&] {
                noteReturns();
                return Copies(victim) == nicks_.size();
            },
            20.0f))
        return false;
    // Forces a look now. Otherwise a return within the last tenth of a second could still be
    // unrecorded, with back_ at 0 and the wait below cut short.
    nextLook_ = 0;
    noteReturns();
    // A victim seen back at 40.0 can be hurt from 45.6 on; if that has passed, the wait below ends
    // at once.
    const double ready = back_[victim] + kProtection;
    room_.StepUntil(
        [&] {
            noteReturns();
            return room_.time() >= ready;
        },
        static_cast<float>(kProtection));
    SimClient* k = room_.find(killer);
    if (!k) return false;
    {
        engine::World::Scope scope(k->world);
        engine::GameObject* copy = k->copyOf(victim);
        if (!copy || !k->player()) return false;
        copy->GetComponent<net::NetworkView>()->RPC(
            "SyncDamage", net::RpcTarget::AllBufferedViaServer, 150, killer,
            static_cast<int>(DamageCause::Player), engine::Vector3{1, 1, 1}, false, 0,
            net::PlayerRef{k->client().localActor()});
    }
    if (!room_.StepUntil([&] { return Copies(victim) == 0; }, 3.0f)) return false;
    // Only after the last copy has gone: cleared earlier, noteReturns() could take the dying body
    // for a new life.
    back_[victim] = 0;
    StepFor(0.2f);
    return true;
}

bool ProgressionDriver::Use(const std::string& nick,
                            Korvo::Addon::KillStreak::AbilityType ability) {
    SimClient* c = room_.find(nick);
    if (!c) return false;
    engine::World::Scope scope(c->world);
    kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance();
    return handler && handler->ConsumeAbility(ability);
}

// Works only while a missile strike is waiting for its target, so the ability has to be used
// first; otherwise it returns false and changes nothing.
bool ProgressionDriver::PickStrikePoint(const std::string& nick, engine::Vector3 point) {
    SimClient* c = room_.find(nick);
    if (!c) return false;
    engine::World::Scope scope(c->world);
    kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance();
    kx_MissileGust* gust = handler ? handler->currentMissileExecuter.get() : nullptr;
    if (!gust || !gust->waiting()) return false;
    gust->OnPointPicked(point);
    return true;
}

int ProgressionDriver::HelicopterHits(const std::string& viewer, const std::string& nick) const {
    SimClient* c = room_.find(viewer);
    if (!c) return 0;
    engine::World::Scope scope(c->world);
    const int heli = KillStreakWeaponID("Helicopter");
    int n = 0;
    // Adds the truth value of the test, 1 for a match and 0 otherwise. Only events in the viewer's
    // world are counted, so another viewer may give another number.
    for (const HealthProbeEvent& e : kx_HealthProbe::Events())
        n += e.kind == HealthProbeEvent::Kind::Hit && e.attacker == nick && e.gunId == heli;
    return n;
}

}  // namespace game
