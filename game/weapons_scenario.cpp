// The weapons scenario: the script, what each client saw, and the comparison.
//
// [SECTION] lines and what every client saw
// [SECTION] the script
#include "game/weapons_scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "game/sim_room.h"
#include "game/sim_weapons.h"
#include "match/match_probe.h"
#include "platform/connections/local_services.h"
#include "platform/engine/game_object.h"
#include "player/kx_health_probe.h"
#include "player/kx_player_health_manager.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_shot_probe.h"

namespace game {

namespace {

using engine::Vector3;

// The order in which the clients join. The "/4" in the printed lines and the comparisons with 4
// stand for the length of this array and have to change with it.
constexpr const char* kNicks[] = {"Ann", "Dee", "Ben", "Cid"};
// Seconds stepped between the match start and the first shot, so that the spawn protection does
// not swallow the hits.
constexpr float kProtection = 5.5f;

std::string clockText(double seconds) {
    const int minutes = static_cast<int>(seconds / 60.0);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "[%02d:%04.1f]", minutes, seconds - minutes * 60.0);
    return buffer;
}

std::string metres(float d) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f m", d);
    return buffer;
}

// [SECTION] lines and what every client saw

struct Line {
    double time;
    // The line's place in the order of saying. std::sort does not keep equal elements in order, so
    // this settles lines with the same time.
    int order;
    std::string text;
};

// Plays one fixed fight between four clients and collects lines and failures on the way; printing
// waits until verdict(). setUp() has to come first, the gather methods after the last shot, and
// verdict() last. A failed check adds to failures_ and mostly lets the run go on, so one run can
// report several.
class Scenario {
  public:
    explicit Scenario(const WeaponsScenarioOptions& o) : options_(o) {
        SimRoom::Options room;
        room.map = "Yard";
        room.friendlyFire = false;
        room.seed = o.seed;
        room.roomName = "weapons-" + std::to_string(o.seed);
        // With no server named, the room runs on services held by this object. local_ is declared
        // before room_ and so destroyed after it, which keeps the services alive for as long as
        // the room that was given a connection to them.
        if (o.server.empty()) {
            local_ = std::make_unique<connections::LocalServices>();
            room_ = std::make_unique<SimRoom>(room, LocalConnection(*local_));
        } else {
            room_ = std::make_unique<SimRoom>(room, ServerConnection(o.server));
        }
    }

    bool run();

  private:
    // Dereferences the result of find without a test, so nick must be a client that setUp() has
    // added.
    SimClient& c(const char* nick) { return *room_->find(nick); }
    double now() const { return room_->time(); }
    // Lines may be said out of time order, as when hits are gathered at the end of the run;
    // verdict() sorts them by time.
    void say(double time, std::string text) {
        lines_.push_back({time, static_cast<int>(lines_.size()), std::move(text)});
    }
    // The room's time of a client's game time (worlds join the room one after another).
    double roomTime(const SimClient& client, double worldTime) const {
        // A world whose clock stood at 0 when the room's stood at 1.5 has the offset 1.5, so its
        // event at 4.0 belongs at 5.5. at() throws for a nick without an offset.
        return worldTime + offsets_.at(client.nick);
    }
    bool setUp();
    void step(float seconds);
    void watchReload();
    void fire(const char* shooter, Vector3 at, float holdSeconds, bool untilEmpty = false);
    void gatherHits();
    void gatherGrenade(const char* thrower, int gunID, int shot);
    void gatherFeed();
    bool verdict();

    WeaponsScenarioOptions options_;
    std::unique_ptr<connections::LocalServices> local_;
    std::unique_ptr<SimRoom> room_;
    std::map<std::string, double> offsets_;
    double everyoneIn_ = 0.0;  // room time when the last client had joined
    std::vector<Line> lines_;
    std::vector<std::string> failures_;
    // Ann's weapon while it reloads: what it held before.
    std::optional<std::tuple<double, int, int>> reloadFrom_;
    std::vector<std::tuple<std::string, std::string, int>> explosionHits_;  // victim, by, damage
};

void Scenario::step(float seconds) {
    // Rounded up, so that at least the requested time passes: 0.05 s with frames of 0.02 s is 2.5
    // and becomes 3 frames.
    const int frames = static_cast<int>(std::ceil(seconds / room_->options().frameSeconds));
    for (int i = 0; i < frames; ++i) {
        room_->Step();
        // Checked after every frame, so the ammunition is noted on the first frame that shows the
        // reload.
        watchReload();
    }
}

// Turns the start and the end of a reload into one line. At the start it stores the time, magazine
// and spare count; at the end it prints them beside the present ones, dated to the start: a stored
// 0/4 and a present 30/3 read "0/4 -> 30/3". A reload still running when the script ends gives no
// line.
void Scenario::watchReload() {
    kx_Gun* gun = GunInHand(c("Ann"));
    if (!gun) return;
    if (gun->isReloading && !reloadFrom_) {
        reloadFrom_ = std::make_tuple(now(), gun->bulletsLeft, gun->numberOfClips);
    } else if (!gun->isReloading && reloadFrom_) {
        const auto [at, magazine, spare] = *reloadFrom_;
        say(at, "Ann reload " + gun->Info().Name + " " + std::to_string(magazine) + "/" +
                    std::to_string(spare) + " -> " + std::to_string(gun->bulletsLeft) + "/" +
                    std::to_string(gun->numberOfClips));
        reloadFrom_.reset();
    }
}

// Aims, then holds the trigger for holdSeconds. With untilEmpty it goes on in steps of 0.1 s until
// the magazine is empty or ten seconds have passed since the start, so a gun that never empties
// cannot hang the run. The line is dated to the moment the trigger was pressed.
void Scenario::fire(const char* shooter, Vector3 at, float holdSeconds, bool untilEmpty) {
    SimClient& s = c(shooter);
    kx_Gun* gun = GunInHand(s);
    if (!gun) {
        // Recorded as a failure, but the script goes on, and the verdict reports it with whatever
        // else went wrong.
        failures_.push_back(std::string(shooter) + " holds no weapon");
        return;
    }
    AimAt(s, at);
    const double start = now();
    const int before = gun->bulletsLeft;
    HoldFire(s, true);
    step(holdSeconds);
    while (untilEmpty && gun->bulletsLeft > 0 && now() - start < 10.0) step(0.1f);
    // Read before the trigger is let go and the room steps again, so that a reload in that time
    // cannot spoil the count: 30 before and 27 left are 3 shots.
    const int left = gun->bulletsLeft;
    const int spare = gun->numberOfClips;
    HoldFire(s, false);
    step(0.1f);
    const int shots = before - left;
    say(start, std::string(shooter) + " fire " + gun->Info().Name + " " + std::to_string(left) +
                   "/" + std::to_string(spare) +
                   (shots > 1 ? "  (" + std::to_string(shots) + " shots)" : ""));
}

bool Scenario::setUp() {
    for (const char* nick : kNicks) {
        SimClient& client = room_->AddClient(nick);
        // The room's clock less the client's own, taken as soon as the client exists. roomTime()
        // adds it to every event time from that world, which relies on both clocks advancing alike
        // from here on.
        offsets_[nick] = room_->time() - client.world.time().time;
        engine::World::Scope scope(client.world);
        match::MatchProbe::Current().recordsDisplays = true;
        if (!room_->Join(client)) {
            failures_.push_back(std::string(nick) + " did not get into the room");
            return false;
        }
    }
    // gatherFeed() excuses feed rows dated before this moment, since a client that joined later
    // could not have them.
    everyoneIn_ = now();
    // Ann and Ben stand 16 m apart on the same z. Cid is between Ann and Dee on the same x, 3 m
    // from Ann and 5 m from Dee, which puts both near the grenade he sets off at his own feet.
    const std::pair<const char*, std::pair<Team, Vector3>> spawns[] = {
        {"Ann", {Team::Team1, {10, 1, -18}}},
        {"Dee", {Team::Team1, {10, 1, -10}}},
        {"Ben", {Team::Team2, {-6, 1, -18}}},
        {"Cid", {Team::Team2, {10, 1, -15}}},
    };
    for (const auto& [nick, spawn] : spawns) room_->Spawn(c(nick), spawn.first, spawn.second);
    // Waits until each client holds a copy of all four players, its own included. Aiming and the
    // health comparison read these copies.
    const bool everyone = room_->StepUntil(
        [&] {
            for (const auto& viewer : room_->clients())
                for (const char* nick : kNicks)
                    if (!viewer->copyOf(nick)) return false;
            return true;
        },
        10.0f);
    if (!everyone) {
        failures_.push_back("not every client saw every player");
        return false;
    }
    // The round starts as the match clock starts it.
    for (const auto& client : room_->clients()) {
        // The call names no world, so it is made once inside each client's scope; otherwise only
        // one world would start its match.
        engine::World::Scope scope(client->world);
        kx_EventHandler::CallOnMatchStart();
    }
    step(kProtection);
    return true;
}

// Every hit applied on a client, as one line per hit with how many clients applied it.
void Scenario::gatherHits() {
    // The earliest room time at which a client applied the hit, and how many clients applied it.
    struct Seen {
        double time;
        int clients;
    };
    std::map<std::tuple<std::string, int, int, std::string, int>, Seen>
        hits;  // victim, from, to, by, gun
    // The map sorts by key, so this list keeps the order in which the hits were first met, and the
    // lines are said in that order.
    std::vector<std::tuple<std::string, int, int, std::string, int>> order;
    for (const auto& client : room_->clients()) {
        engine::World::Scope scope(client->world);
        // Tracked afresh for each client, because the value before a hit is the one left by the
        // last event seen there.
        std::map<std::string, int> health;
        std::map<std::tuple<std::string, int, int, std::string, int>, int> repeats;
        for (const HealthProbeEvent& e : kx_HealthProbe::Events()) {
            if (e.kind == HealthProbeEvent::Kind::Spawn) health[e.victim] = 100;
            if (e.kind != HealthProbeEvent::Kind::Hit) continue;
            const int before = health.count(e.victim) ? health[e.victim] : 100;
            // Clamped at zero and cut to a whole number: after a spawn at 100, a healthAfter of
            // 73.6 is reported as 100 -> 73, and the next hit on that victim starts from 73.
            const int after = static_cast<int>(std::max(0.0f, e.healthAfter));
            health[e.victim] = after;
            // A blast still updates the tracked health above, so the next hit starts from the
            // right value. It gets no line here because gatherGrenade() reports the blast as a
            // whole.
            if (e.cause == DamageCause::Explosion) {
                explosionHits_.emplace_back(e.victim, e.attacker, e.damage);
                continue;
            }
            auto key = std::make_tuple(e.victim, before, after, e.attacker, e.gunId);
            // The same change twice on one client is two hits: keep them apart.
            const int n = repeats[key]++;
            // The repeat number is packed into the gun's place in the key: a second identical hit
            // by gun 7 becomes 1007, a third 2007, and the remainder by 1000 gives 7 back below.
            // This holds only while gun ids stay under 1000.
            std::get<4>(key) += n * 1000;
            // try_emplace leaves an existing entry alone, so the first client to report a hit
            // creates it and the others only lower its time and raise its count.
            auto [it, fresh] = hits.try_emplace(key, Seen{roomTime(*client, e.time), 0});
            if (fresh) order.push_back(key);
            it->second.time = std::min(it->second.time, roomTime(*client, e.time));
            ++it->second.clients;
        }
    }
    const kx_GameData* data = nullptr;
    {
        engine::World::Scope scope(c("Ann").world);
        // The names are looked up in Ann's world; the pointer goes on being used after the scope
        // has closed.
        data = kx_GameData::Instance();
    }
    for (const auto& key : order) {
        const auto& [victim, before, after, by, gunKey] = key;
        const int gun = gunKey % 1000;
        const Seen& seen = hits.at(key);
        const std::string weapon =
            data && gun >= 0 && gun < static_cast<int>(data->AllWeapons.size())
                ? data->AllWeapons[static_cast<std::size_t>(gun)].Name
                : "#" + std::to_string(gun);
        say(seen.time, victim + " health " + std::to_string(before) + " -> " +
                           std::to_string(after) + " by " + by + " (" + weapon + ")  (" +
                           std::to_string(seen.clients) + "/4)");
        // The health before and after is part of the key, so clients that applied the same hits in
        // a different order produce different keys, and each of those then falls short of 4.
        if (seen.clients != 4)
            failures_.push_back(victim + "'s hit by " + by + " not on every client");
    }
}

// The blast of the thrower's grenade: who it reached, from the thrower's own record, and
// how many clients applied every one of those hits.
void Scenario::gatherGrenade(const char* thrower, int gunID, int shot) {
    SimClient& t = c(thrower);
    engine::World::Scope scope(t.world);
    const kx_ShotProbe& probe = kx_ShotProbe::Of(t.world);
    const kx_ShotRecord* record = probe.find(shot);
    // The gun is compared as well as the shot number, so that a shot from another weapon is not
    // reported as the grenade.
    if (!record || record->gunID != gunID) {
        failures_.push_back(std::string(thrower) + "'s grenade left no record");
        return;
    }
    const std::vector<kx_ProbeHit> reached = probe.hitsOf(shot);
    std::string text = std::string(thrower) + " grenade:";
    for (std::size_t i = 0; i < reached.size(); ++i)
        text += (i ? ", " : " ") + reached[i].victim + " -" + std::to_string(reached[i].damage) +
                " at " + metres(reached[i].distance);
    if (reached.empty()) text += " nobody in reach";
    int agreeing = 0;
    for (const auto& client : room_->clients()) {
        engine::World::Scope viewer(client->world);
        // Starts out true, so if the blast reached nobody every client agrees and the line ends in
        // (4/4).
        bool all = true;
        for (const kx_ProbeHit& h : reached) {
            bool found = false;
            // A match needs the same victim, thrower and damage. The distance comes from the
            // thrower's record alone and is printed but not compared.
            for (const HealthProbeEvent& e : kx_HealthProbe::Events())
                found = found || (e.kind == HealthProbeEvent::Kind::Hit &&
                                  e.cause == DamageCause::Explosion && e.victim == h.victim &&
                                  e.attacker == thrower && e.damage == h.damage);
            all = all && found;
        }
        agreeing += all ? 1 : 0;
    }
    // The record is dated by the thrower's world clock, so the thrower's offset brings it to room
    // time.
    say(record->time + offsets_.at(thrower), text + "  (" + std::to_string(agreeing) + "/4)");
    if (agreeing != 4)
        failures_.push_back(std::string(thrower) + "'s grenade not alike everywhere");
}

void Scenario::gatherFeed() {
    // Keyed by the row's text and its repeat number; the value is the earliest room time and the
    // number of clients that showed it.
    std::map<std::pair<std::string, int>, std::pair<double, int>> rows;
    std::vector<std::pair<std::string, int>> order;
    for (const auto& client : room_->clients()) {
        engine::World::Scope scope(client->world);
        std::map<std::string, int> repeats;
        for (const match::ProbeEvent& e : match::MatchProbe::Current().events()) {
            if (e.kind != match::ProbeKind::Feed) continue;
            // The same text twice on one client is two rows, numbered 0 and 1. Counting per client
            // matches the second one here with the second one on the others.
            const auto key = std::make_pair(e.text, repeats[e.text]++);
            auto [it, fresh] = rows.try_emplace(key, roomTime(*client, e.gameTime), 0);
            if (fresh) order.push_back(key);
            it->second.first = std::min(it->second.first, roomTime(*client, e.gameTime));
            ++it->second.second;
        }
    }
    for (const auto& key : order) {
        const auto& [time, clients] = rows.at(key);
        say(time, "feed: " + key.first + "  (" + std::to_string(clients) + "/4)");
        // A row sent while clients were still joining (each one's arrival) is not kept for
        // those who came later, so only rows from a full room must be on every client.
        if (clients != 4 && time >= everyoneIn_)
            failures_.push_back("a kill feed row not on every client");
    }
}

// Ends every run, including one whose set-up failed. It adds the checks that need the final state,
// prints all lines in time order, then the result with the reasons joined by "; ".
bool Scenario::verdict() {
    // Every player still there has the same health on every client.
    for (const char* nick : kNicks) {
        std::optional<float> first;
        for (const auto& client : room_->clients()) {
            engine::GameObject* copy = client->copyOf(nick);
            // A client without a copy of this player is passed over, so a player who is gone is
            // not counted as a difference.
            if (!copy) continue;
            const float h = copy->GetComponent<kx_PlayerHealthManager>()->health;
            // The first copy found sets the value that the others are held to, with a tolerance of
            // 0.01 for rounding.
            if (!first) first = h;
            if (std::fabs(*first - h) > 0.01f)
                failures_.push_back(std::string(nick) + "'s health differs between clients");
        }
    }
    std::int64_t mirrored = 0;
    for (const auto& client : room_->clients()) {
        engine::World::Scope scope(client->world);
        mirrored += kx_ShotProbe::Of(client->world).mirroredHits();
    }
    // Summed over all clients, so one mirrored hit anywhere is enough. Without this check a run in
    // which no mirrored bullet struck anything could still pass.
    if (mirrored == 0) failures_.push_back("no mirrored bullet struck anyone");
    std::sort(lines_.begin(), lines_.end(), [](const Line& a, const Line& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    for (const Line& l : lines_) options_.print(clockText(l.time) + " " + l.text);
    if (failures_.empty()) {
        options_.print("verdict: all 4 clients agree; mirrored hits with damage 0");
        return true;
    }
    std::string why;
    for (const std::string& f : failures_) why += (why.empty() ? "" : "; ") + f;
    options_.print("verdict: FAILED: " + why);
    return false;
}

// [SECTION] the script

bool Scenario::run() {
    // Without all the players in place the fight cannot be played, but the lines so far and the
    // reason are still printed.
    if (!setUp()) return verdict();
    // Aims where the shooter's own world shows the target, 0.3 above the copy's position. It is
    // worked out anew before each shot, so a target that has moved is followed.
    const auto chest = [&](const char* viewer, const char* target) {
        engine::GameObject* copy = c(viewer).copyOf(target);
        return copy ? copy->transform().position() + Vector3{0, 0.3f, 0} : Vector3{};
    };
    // Ann's rifle against Ben: three single shots.
    for (int i = 0; i < 3; ++i) {
        fire("Ann", chest("Ann", "Ben"), 0.05f);
        step(0.5f);
    }
    // Into the south wall until the magazine is empty, and the reload that follows.
    fire("Ann", c("Ann").player()->transform().position() + Vector3{0, 1, -10}, 0.2f, true);
    // Gives the reload time to start and finish while step() watches for it; its line is only said
    // once it has ended.
    step(3.0f);
    // The last shot at Ben: his death, in the kill feed.
    fire("Ann", chest("Ann", "Ben"), 0.05f);
    step(1.5f);
    // Cid's grenade at his own feet, where Ann and Dee stand near.
    int frag = -1;
    {
        // The game data is looked up per world, so the weapon's id is asked for in Cid's.
        engine::World::Scope scope(c("Cid").world);
        frag = kx_GameData::Instance()->GetWeaponID("Frag Grenade");
    }
    EquipNow(c("Cid"), frag);
    step(1.0f);
    AimAt(c("Cid"), c("Cid").player()->transform().position() + Vector3{-0.6f, -1.0f, 0});
    // Stands for the last shot number used before the throw, so a record with a higher id comes
    // from after it.
    int shotsBefore = 0;
    {
        engine::World::Scope scope(c("Cid").world);
        shotsBefore = static_cast<int>(kx_ShotProbe::Of(c("Cid").world).shots());
    }
    TapFire(c("Cid"));
    // The grenade has to go off and its hits have to reach every client before the probes are
    // read.
    step(5.0f);
    int throwShot = 0;
    {
        engine::World::Scope scope(c("Cid").world);
        const kx_ShotProbe& probe = kx_ShotProbe::Of(c("Cid").world);
        // No early exit: if several records fit, the last one is kept.
        for (const kx_ShotRecord& r : probe.records())
            if (r.gunID == frag && r.id > shotsBefore) throwShot = r.id;
    }
    // The gather methods read each probe from its beginning, so they run once, after all the
    // shooting. A second call would say the same hits again.
    gatherHits();
    gatherGrenade("Cid", frag, throwShot);
    gatherFeed();
    return verdict();
}

}  // namespace

// Each call builds its own room and clients, and they are gone when it returns.
bool RunWeaponsScenario(const WeaponsScenarioOptions& options) {
    Scenario scenario(options);
    return scenario.run();
}

}  // namespace game
