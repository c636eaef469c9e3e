// korvo-sim player: scripted players on a map, through the game's own damage, death, spawn,
// pickup and network paths. Prints each hit, death, credit, spawn, join, pickup and forged
// call with how many clients saw it alike, then a verdict; exit status 1 on any
// disagreement. In-process by default; `--server HOST:PORT` plays against a korvo-roomd.
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/sim/verbs.h"
#include "core/kx_extensions_net.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "game/sim_room.h"
#include "platform/connections/local_services.h"
#include "platform/engine/camera.h"
#include "platform/engine/input.h"
#include "platform/net/views/network_view.h"
#include "player/kx_body_part.h"
#include "player/kx_body_part_manager.h"
#include "player/kx_first_person_controller.h"
#include "player/kx_gun_pick_up.h"
#include "player/kx_health_probe.h"
#include "player/kx_player_health_manager.h"

namespace {

using engine::Vector3;
using physics::HumanBone;

// Plays one scripted scenario in a simulated room and judges whether the clients recorded it
// alike. runPlayer picks the scenario and the connection and builds a PlayerSim, which owns the
// room; the scenario drives it by joining, spawning, hitting and stepping time. Afterwards report
// gathers the events from each client's health probe, puts them on one clock and compares them.
// Disagreements from the scenario and from report meet in PlayerSim::failed, which decides the
// exit status. Players must join before they spawn, and spawn protection must run out before a hit
// counts.
constexpr const char* kNames[] = {"Ann", "Bob", "Carl", "Dee", "Eve", "Finn", "Gus", "Hal",
                                  "Ivy", "Jon", "Kim",  "Lou", "Max", "Ned",  "Ola", "Pat"};
constexpr float kProtection = 5.5f;          // the spawn protection played out, with room to spare
constexpr float kRegenerationSpread = 6.5f;  // two seconds of regeneration, and rounding

struct PlayerOptions {
    std::string scenario = "duel";
    int clients = 3;
    std::uint64_t seed = 1;
    std::string server;
};

std::string stamp(double t) {
    // Rounds to whole hundredths before splitting, so a carry reaches the seconds and minutes:
    // 59.996 becomes 6000 and prints as [01:00.00], while 61.25 becomes 6125 and prints as
    // [01:01.25].
    const int cs = static_cast<int>(std::floor(t * 100.0 + 0.5));
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02d:%02d.%02d]", cs / 6000, (cs / 100) % 60, cs % 100);
    return buf;
}

// One scenario's room, its clients and what they saw.
class PlayerSim {
  public:
    PlayerSim(const PlayerOptions& o, game::RoomConnection connection, const std::string& map)
        : o_(o), room_(roomOptions(o, map), std::move(connection)) {}

    bool failed = false;

    // Static because it is called while the members are still being constructed, so it may use
    // nothing but its arguments.
    static game::SimRoom::Options roomOptions(const PlayerOptions& o, const std::string& map) {
        game::SimRoom::Options r;
        r.map = map;
        r.seed = o.seed;
        // Built from the scenario and the seed, for instance "sim-duel-1", so two runs with the
        // same pair on one server ask for the same room name.
        r.roomName = "sim-" + o.scenario + "-" + std::to_string(o.seed);
        return r;
    }

    game::SimRoom& room() { return room_; }
    // The nick must belong to a client in the room, as the result of find is dereferenced
    // unchecked. Where a name may be missing, report calls find itself.
    game::SimClient& c(const std::string& nick) { return *room_.find(nick); }

    bool join(const std::string& nick) {
        // Taken before the client is added; report adds it to the client's event times. An event
        // at 0.5 s in a world born at 20 s counts as 20.5 s.
        born_[nick] = room_.time();  // its world's clock starts now
        game::SimClient& cl = room_.AddClient(nick);
        if (!room_.Join(cl)) return fail("%s could not join the room", nick.c_str());
        // Separate from born_ because joining may take room time. What a client records before
        // this moment is replay, and report leaves it out except for spawns.
        joined_[nick] = room_.time();
        return true;
    }
    bool spawn(const std::string& nick, Team team, Vector3 at, float yaw) {
        if (!room_.Spawn(c(nick), team, at, yaw)) return fail("%s could not spawn", nick.c_str());
        // Waits up to 5 s until every client holds a copy, the player's own client included.
        // Clients who join later are not covered, so setUpDuel lets everyone join first.
        return room_.StepUntil([&] { return copies(nick) == present(); }, 5.0f) ||
               fail("not every client sees %s", nick.c_str());
    }
    // Also serves as the test for death and respawn: the scenarios wait for 0 after a lethal hit
    // and for present() when the player is back.
    int copies(const std::string& nick) {
        int n = 0;
        for (const auto& cl : room_.clients()) n += cl->copyOf(nick) ? 1 : 0;
        return n;
    }
    int present() const { return static_cast<int>(room_.clients().size()); }

    // `shooter`'s bullet on its copy of `victim`, on that bone.
    void hit(const std::string& shooter, const std::string& victim, int damage, int gunID,
             HumanBone bone = HumanBone::Spine) {
        game::SimClient& s = c(shooter);
        // The damage is dealt inside the shooter's world, so it takes the path of a hit that this
        // client made itself.
        engine::World::Scope scope(s.world);
        engine::GameObject* copy = s.copyOf(victim);
        // A missing copy is reported as a disagreement, because the shooter should see everyone
        // who has spawned.
        if (!copy) {
            fail("%s has no copy of %s to hit", shooter.c_str(), victim.c_str());
            return;
        }
        auto* body = copy->GetComponentInChildren<kx_BodyPartManager>(true);
        for (const BodyHitBox& box : body->HitBoxs)
            if (box.Bone == bone) {
                DamageData e;
                e.Damage = damage;
                e.From = shooter;
                e.GunID = gunID;
                // This carries the shooter's position, not a unit vector. A shooter without a
                // player, such as one who has just died or has not spawned, gives the zero vector.
                e.Direction = s.player() ? s.player()->transform().position() : Vector3{};
                box.collider->GetComponent<kx_BodyPart>()->ReceiveDamage(e);
            }
    }
    float healthOn(const std::string& viewer, const std::string& nick) {
        engine::GameObject* go = c(viewer).copyOf(nick);
        // The -1 for a missing copy lies far from any real health, so comparisons against 100 or
        // the owner's value fail without a special case.
        return go ? go->GetComponent<kx_PlayerHealthManager>()->health : -1.0f;
    }

    // Prints at once, ahead of the report's sorted lines, and returns false so that a caller can
    // fail and return in one statement. Arguments go straight to printf, so strings must be passed
    // with c_str().
    template <class... A>
    bool fail(const char* fmt, A... args) {
        std::printf("  DISAGREEMENT: ");
        std::printf(fmt, args...);
        std::printf("\n");
        failed = true;
        return false;
    }
    // A line of the scenario's own, shown among the report's in time order.
    template <class... A>
    void line(double t, const char* fmt, A... args) {
        // Text beyond 255 characters is cut off by snprintf rather than overrunning the buffer.
        // Unlike fail, this leaves the verdict alone.
        char buf[256];
        std::snprintf(buf, sizeof buf, fmt, args...);
        notes_.push_back({t, buf});
    }

    // What every client's probe recorded, compared hit by hit, death by death.
    void report();

  private:
    std::string weaponName(int gunID, DamageCause cause) const {
        // Needs a current World, which report provides through its tables scope. A gunID outside
        // the weapon table, as for damage that no weapon made, falls back to the name of the
        // cause.
        kx_GameData* data = kx_GameData::Instance();
        if (data && gunID >= 0 && gunID < static_cast<int>(data->AllWeapons.size()))
            return data->AllWeapons[static_cast<std::size_t>(gunID)].Name;
        return std::string(enumName(cause));
    }

    PlayerOptions o_;
    game::SimRoom room_;
    std::map<std::string, double> joined_, born_;
    std::vector<std::pair<double, std::string>> notes_;
};

// Works in three passes: group the events by victim, kind and order of occurrence; judge each
// group and write its line; sort the lines by time. Events are paired by their count, so the
// second hit on Bob in one client's record is held against the second in another's.
void PlayerSim::report() {
    using Kind = HealthProbeEvent::Kind;
    engine::World::Scope tables(room_.clients().front()->world);  // the weapon table's names
    struct Seen {
        const HealthProbeEvent* e;
        std::string viewer;
    };
    // victim -> kind -> index -> what each client saw
    std::map<std::string, std::map<int, std::vector<std::vector<Seen>>>> all;
    // Held by pointer so that the addresses stored in Seen stay valid while the vector grows.
    std::vector<std::unique_ptr<HealthProbeEvent>> copies;  // events on the room's clock
    for (const auto& cl : room_.clients()) {
        engine::World::Scope scope(cl->world);
        const double offset = born_[cl->nick];
        // Made anew for each client, so each one's events are counted from 0.
        std::map<std::string, std::map<int, int>> index;
        for (const HealthProbeEvent& recorded : kx_HealthProbe::Events()) {
            // Credits are not compared between clients. They are counted at the death they belong
            // to, further down.
            if (recorded.kind == Kind::Credit) continue;
            copies.push_back(std::make_unique<HealthProbeEvent>(recorded));
            const HealthProbeEvent& e = *copies.back();
            // The shift comes before the test against joined_, which is on the room's clock. The
            // reference e shows the new time, since it refers to this same copy.
            copies.back()->time += offset;
            const int k = static_cast<int>(e.kind);
            auto& rows = all[e.victim][k];
            // Counted before the replay test below, so that skipped events still use up their
            // numbers. A late joiner who is replayed hits 0 and 1 records its first own hit as
            // number 2, in line with the others.
            const int i = index[e.victim][k]++;
            // A late joiner's replay of what happened before it came is not its own view.
            if (e.time + 1e-6 < joined_[cl->nick] && e.kind != Kind::Spawn) continue;
            if (static_cast<int>(rows.size()) <= i) rows.resize(static_cast<std::size_t>(i) + 1);
            rows[static_cast<std::size_t>(i)].push_back({&e, cl->nick});
        }
    }
    struct Line {
        double t;
        std::string text;
    };
    std::vector<Line> lines;
    // The notes go in first, and the stable sort at the end keeps them ahead of events with the
    // same time.
    for (const auto& [t, text] : notes_) lines.push_back({t, text});
    char buf[256];
    for (auto& [victim, kinds] : all) {
        for (auto& [kind, rows] : kinds) {
            for (auto& row : rows) {
                // The reference for the comparison is the first client's event unless the victim's
                // own client recorded one.
                const HealthProbeEvent* pick = row.front().e;
                for (const Seen& sn : row)
                    if (sn.e->ownerCopy) pick = sn.e;  // the victim's own copy names the killer
                const HealthProbeEvent& ref = *pick;
                // The reference counts as agreeing with itself. For hits, the same shooter and
                // damage are needed and health within the spread: 60 against 64 agrees, 57 does
                // not. Deaths match by being there, so for them just the number of clients
                // matters.
                int agree = 0;
                for (const Seen& s : row) {
                    const HealthProbeEvent& e = *s.e;
                    // Others learn a regenerating player's health every two seconds: a hit
                    // during regeneration lands on values up to that much apart.
                    const bool same =
                        kind == static_cast<int>(Kind::Spawn)
                            ? e.serverSpawnTime == ref.serverSpawnTime
                        : kind == static_cast<int>(Kind::Death)
                            ? true
                            : e.attacker == ref.attacker && e.damage == ref.damage &&
                                  std::fabs(e.healthAfter - ref.healthAfter) <= kRegenerationSpread;
                    agree += same ? 1 : 0;
                }
                // The clients who had joined by then. With two early clients and one joining at 20
                // s, a hit at 10 s expects 2 and one at 21 s expects 3. This catches a client that
                // missed the event, which the values in the row cannot show.
                int expected = 0;
                for (const auto& [nick, at] : joined_) expected += at <= ref.time + 1e-6 ? 1 : 0;
                // Spawns can reach a late joiner by replay, so the clients that recorded one are
                // compared among themselves.
                if (kind == static_cast<int>(Kind::Spawn)) expected = static_cast<int>(row.size());
                // The details are printed straight away and therefore stand above the sorted
                // lines.
                if (agree != expected) {
                    failed = true;
                    for (const Seen& sn : row)
                        std::printf("  seen by %s: %s by %s damage %d health %.1f at %.2f\n",
                                    sn.viewer.c_str(), sn.e->victim.c_str(), sn.e->attacker.c_str(),
                                    sn.e->damage, sn.e->healthAfter, sn.e->time);
                }
                if (kind == static_cast<int>(Kind::Hit)) {
                    std::snprintf(
                        buf, sizeof buf, "hit %s by %s [%s]%s %d -> health %.0f on %d/%d copies",
                        victim.c_str(), ref.attacker.c_str(),
                        weaponName(ref.gunId, ref.cause).c_str(), ref.headShot ? " head" : "",
                        ref.damage, ref.healthAfter, agree, expected);
                } else if (kind == static_cast<int>(Kind::Death)) {
                    // Credits are added up over all clients' probes. These are the original
                    // events, so the birth time has to be added again. The 1 s window ties a
                    // credit to this death and not to another one of the same victim.
                    int credits = 0;
                    for (const auto& cl : room_.clients()) {
                        engine::World::Scope scope(cl->world);
                        for (const HealthProbeEvent& e : kx_HealthProbe::Events())
                            credits += e.kind == Kind::Credit && e.victim == victim &&
                                               std::fabs(e.time + born_[cl->nick] - ref.time) < 1.0
                                           ? 1
                                           : 0;
                    }
                    // More than one credit is wrong in any case. None at all is wrong when the
                    // killer is another player in the room; a player who killed himself, or a
                    // killer who is no client here, may leave a death without credit.
                    if (credits > 1 || (credits == 0 && ref.attacker != victim &&
                                        room_.find(ref.attacker) != nullptr))
                        failed = true;
                    // Read from the killer's own client when the report is made, so these are
                    // totals at the end of the scenario. Two deaths by the same killer show the
                    // same numbers. A killer without a client shows zeros.
                    int kills = 0, score = 0;
                    if (game::SimClient* killer = room_.find(ref.attacker)) {
                        engine::World::Scope scope(killer->world);
                        kills = kx_ExtensionsNet::GetKills(killer->client().localPlayer());
                        score = kx_ExtensionsNet::GetPlayerScore(killer->client().localPlayer());
                    }
                    std::snprintf(buf, sizeof buf,
                                  "death %s, killer %s, credited %d time%s; %s Kills %d Score %d"
                                  " (%d/%d)",
                                  victim.c_str(), ref.attacker.c_str(), credits,
                                  credits == 1 ? "" : "s", ref.attacker.c_str(), kills, score,
                                  agree, expected);
                } else {
                    std::snprintf(buf, sizeof buf, "spawn %s protected %d s (%d/%d agree)",
                                  victim.c_str(), ref.protectedSeconds, agree, expected);
                }
                // The text is copied into the line, so buf can be used again for the next row.
                lines.push_back({ref.time, buf});
            }
        }
    }
    // Stable, so lines with equal times keep the order they were added in and repeated runs print
    // alike.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.t < b.t; });
    for (const Line& l : lines) std::printf("%s %s\n", stamp(l.t).c_str(), l.text.c_str());
}

// [SECTION] scenarios

bool setUpDuel(PlayerSim& sim, int clients, const std::string& map, float spacing) {
    // Everyone joins before the first spawn, so the wait in spawn covers every client of the
    // set-up.
    for (int i = 0; i < clients; ++i)
        if (!sim.join(kNames[i])) return false;
    for (int i = 0; i < clients; ++i) {
        const bool team1 = i % 2 == 0;
        // Players stand in facing pairs, one from each team, that alternate sides of the middle.
        // With a spacing of 3, players 0 and 1 stand at x 0, 2 and 3 at -3, 4 and 5 at 6, 6 and 7
        // at -9.
        const float x = spacing * static_cast<float>(i / 2) * (i % 4 < 2 ? 1.0f : -1.0f);
        // A little above the ground, as the match's spawn points put players: they land once.
        const Vector3 at = map == "Outpost" ? Vector3{x, 2.5f, team1 ? -46.0f : 46.0f}
                                            : Vector3{x, 1.7f, team1 ? -5.0f : 5.0f};
        if (!sim.spawn(kNames[i], team1 ? Team::Team1 : Team::Team2, at, team1 ? 0.0f : 180.0f))
            return false;
    }
    // Counted from the last spawn, so the protection of those who spawned earlier is over as well.
    sim.room().StepFor(kProtection);
    return true;
}

// Like the other scenarios, it returns nonzero just when the set-up fails. Whether the hits and
// the death were seen alike is left to report, which reads it from the probes.
int runDuel(PlayerSim& sim, const PlayerOptions& o) {
    if (!setUpDuel(sim, o.clients, "Yard", 3.0f)) return 1;
    sim.hit("Ann", "Bob", 25, 0);
    // Gives the first hit time to reach every client before the second one is dealt.
    sim.room().StepFor(1.0f);
    sim.hit("Ann", "Bob", 25, 0, HumanBone::Head);
    sim.room().StepUntil([&] { return sim.copies("Bob") == sim.present(); }, 8.0f);
    sim.room().StepFor(1.0f);
    return 0;
}

int runTrade(PlayerSim& sim, const PlayerOptions& o) {
    if (!setUpDuel(sim, o.clients, "Yard", 3.0f)) return 1;
    // Both land a lethal hit on the other in the same frame: both die, each is credited.
    sim.hit("Ann", "Bob", 100, 0);
    sim.hit("Bob", "Ann", 100, 3);
    // Zero copies everywhere means both deaths have arrived. Running into the 3 s limit is not an
    // error here; the report would show what is missing.
    sim.room().StepUntil([&] { return sim.copies("Bob") == 0 && sim.copies("Ann") == 0; }, 3.0f);
    // Needs a third client, because Carl is the second shooter.
    if (o.clients >= 3) {
        sim.room().StepUntil([&] { return sim.copies("Bob") == sim.present(); }, 8.0f);
        // Bob has respawned and is protected again, so without this wait the next two hits would
        // not count.
        sim.room().StepFor(kProtection);
        // Two shooters, one victim, one frame: one credit.
        sim.hit("Ann", "Bob", 100, 0);
        // No step lies between the two shots. If both were credited, report would count two
        // credits for one death and fail the run.
        sim.hit("Carl", "Bob", 100, 6);
        sim.room().StepUntil([&] { return sim.copies("Bob") == 0; }, 3.0f);
    }
    // Lets the last death and its credit arrive before the probes are read.
    sim.room().StepFor(1.0f);
    return 0;
}

int runLateJoin(PlayerSim& sim, const PlayerOptions& o) {
    // At least two must be there from the start, as Ann shoots Bob. With 2 or 3 clients asked for,
    // two start and Carl joins, so 2 gives a room of three; with 16, fifteen start and the last
    // name is left for the joiner.
    const int early = std::max(2, o.clients - 1);
    if (!setUpDuel(sim, early, "Yard", 3.0f)) return 1;
    sim.hit("Ann", "Bob", 36, 0);
    sim.room().StepFor(3.0f);
    sim.hit("Ann", "Bob", 20, 0);
    // Steps for the remainder, so the join comes at about 20 s on the room's clock however long
    // the set-up took.
    sim.room().StepFor(20.0f - static_cast<float>(sim.room().time()));
    const std::string joiner = kNames[early];
    if (!sim.join(joiner)) return 1;
    sim.room().StepUntil([&] { return sim.copies("Bob") == sim.present(); }, 5.0f);
    sim.room().StepFor(0.5f);
    // The same player's health as the joiner sees it and as Bob's own client has it. If the joiner
    // has no copy, seen is -1 and the comparison below fails.
    const float seen = sim.healthOn(joiner, "Bob"), owner = sim.healthOn("Bob", "Bob");
    sim.line(sim.room().time(), "join %s: Bob %.0f (owner %.0f)", joiner.c_str(), seen, owner);
    if (std::fabs(seen - owner) > kRegenerationSpread)
        sim.fail("the late joiner sees Bob at %.0f", seen);
    // This hit comes after the join, so report expects the joiner among those who saw it.
    sim.hit(joiner, "Bob", 10, 0);  // and can hit at once
    sim.room().StepFor(1.0f);
    return 0;
}

int runFall(PlayerSim& sim, const PlayerOptions& o) {
    if (!setUpDuel(sim, o.clients, "Outpost", 3.0f)) return 1;
    game::SimClient& bob = sim.c("Bob");
    // Used for the drop alone. After it the code asks bob.player() each time, since a fall may
    // kill Bob and a respawn gives him a new object.
    engine::GameObject* player = bob.player();
    {
        engine::World::Scope scope(bob.world);
        // Set in Bob's own world, so that his client plays the fall and its damage.
        player->transform().setPosition({0, 14.0f, 0});  // above the plateau
    }
    sim.room().StepFor(3.0f);
    // Up the plateau's ladder: the controller climbs from its foot and leaves at the top.
    {
        engine::World::Scope scope(bob.world);
        engine::Cursor::setLockState(engine::CursorLockMode::Locked);
        auto* controller = bob.player()->GetComponent<kx_FirstPersonController>();
        controller->setControlable(true);
        bob.player()->transform().setPosition({-11.6f, 1.0f, 0.0f});
        bob.player()->transform().setRotation(engine::Quaternion::Euler(0, 90, 0));
        // The mouse look keeps a target rotation of its own and would turn Bob away from the
        // ladder if just the transform were set.
        controller->mouseLook.m_CharacterTargetRot = engine::Quaternion::Euler(0, 90, 0);
        engine::Input::of(bob.world).scripted().keyDown(engine::KeyCode::W);
    }
    // Measured before time moves on, so it is the height at the ladder's foot.
    const float from = bob.player()->transform().position().y;
    bool climbed = false;
    sim.room().StepUntil(
        [&] {
            auto* controller = bob.player()->GetComponent<kx_FirstPersonController>();
            // Remembers that climbing was seen once. Without it the wait would end on the first
            // frame, when Bob has not reached the ladder and isClimbing is still false.
            climbed = climbed || controller->isClimbing;

            return climbed && !controller->isClimbing && !controller->MoveToStarted;
        },
        15.0f);
    {
        // The key stays down until it is released, and Bob would walk on across the plateau.
        engine::World::Scope scope(bob.world);
        engine::Input::of(bob.world).scripted().keyUp(engine::KeyCode::W);
    }
    const float to = bob.player()->transform().position().y;
    sim.line(sim.room().time(), "ladder Bob %s Plateau Ladder: %.1f m -> %.1f m",
             climbed ? "climbed" : "did not climb", from, to);
    // Having climbed is not enough: from a foot at 1.0 m he must end at 3.5 m or higher, which
    // rules out dropping off halfway.
    if (!climbed || to < from + 2.5f) sim.fail("Bob did not get up the ladder");
    sim.room().StepFor(1.0f);
    return 0;
}

int runPickup(PlayerSim& sim, const PlayerOptions& o) {
    if (!setUpDuel(sim, o.clients, "Yard", 3.0f)) return 1;
    auto itemShown = [&](const std::string& viewer, const std::string& name) {
        // Gives 1 for shown, 0 for hidden and -1 for gone. An object being destroyed can still be
        // listed, so it is passed over and counts as gone.
        for (const auto& go : sim.c(viewer).world.objects())
            if (go->name() == name && !go->isDestroying()) return go->activeSelf() ? 1 : 0;
        return -1;  // gone
    };
    auto shownOn = [&](const std::string& name) {
        int n = 0;
        for (const auto& cl : sim.room().clients()) n += itemShown(cl->nick, name) == 1 ? 1 : 0;
        return n;
    };
    // Bob is hurt first, so that the health printed after the pickup can show what the kit did.
    sim.hit("Ann", "Bob", 40, 0);
    sim.room().StepFor(1.0f);
    {
        engine::World::Scope scope(sim.c("Bob").world);
        sim.c("Bob").player()->transform().setPosition({-17, 1.1f, 0});
    }
    sim.room().StepFor(0.5f);
    // Counts clients where the kit is inactive as well as any where it is gone.
    const int hidden = sim.present() - shownOn("MedKit West");
    sim.line(sim.room().time(), "pickup MedKit West by Bob: health %.0f, hidden on %d/%d",
             sim.healthOn("Bob", "Bob"), hidden, sim.present());
    if (hidden != sim.present()) sim.fail("the kit shows on some clients");
    // Together with the half second above this makes 13 s since Bob was moved, which leaves some
    // room after the 12 s named in the line below.
    sim.room().StepFor(12.5f);
    const int back = shownOn("MedKit West");
    sim.line(sim.room().time(), "respawn MedKit West after 12 s: shown on %d/%d", back,
             sim.present());
    if (back != sim.present()) sim.fail("the kit is not back everywhere");
    // Two players ask for one floor weapon in the same frame.
    for (const char* nick : {"Ann", "Bob"}) {
        engine::World::Scope scope(sim.c(nick).world);
        // Both requests are made without a step in between, so neither client has heard of the
        // other's pickup when it asks.
        for (const auto& go : sim.c(nick).world.objects())
            if (go->name() == "Pickup Shotgun")
                if (auto* p = go->GetComponent<kx_GunPickUp>()) p->Pickup();
    }
    sim.room().StepFor(0.5f);
    int gone = 0;
    // Looks for -1, since a taken floor weapon must be gone and not merely hidden like the kit.
    // Each comparison adds 0 or 1.
    for (const auto& cl : sim.room().clients()) gone += itemShown(cl->nick, "Pickup Shotgun") == -1;
    sim.line(sim.room().time(), "race Ann and Bob for Pickup Shotgun: taken once, gone on %d/%d",
             gone, sim.present());
    if (gone != sim.present()) sim.fail("the floor weapon is still there somewhere");
    return 0;
}

int runForged(PlayerSim& sim, const PlayerOptions& o) {
    // Carl sends the forged calls, and he is the third name, so three clients join even if two
    // were asked for.
    if (!setUpDuel(sim, std::max(3, o.clients), "Yard", 3.0f)) return 1;
    game::SimClient& carl = sim.c("Carl");
    // Bob is never hit in this scenario, so each client should still have him at 100. A client
    // without a copy of Bob gives -1 and is not counted as unchanged.
    auto bobUnchanged = [&] {
        int n = 0;
        for (const auto& cl : sim.room().clients())
            n += std::fabs(sim.healthOn(cl->nick, "Bob") - 100) < 0.01f;
        return n;
    };
    struct Forgery {
        const char* what;
        std::function<void(net::NetworkView&, net::ActorNumber)> send;
    } forgeries[] = {
        {"SyncDamage naming Ann",
         [](net::NetworkView& v, net::ActorNumber me) {
             // The call goes out on Bob's view and names Ann as the shooter, while the player
             // reference at the end carries Carl's own number.
             v.RPC("SyncDamage", net::RpcTarget::AllBufferedViaServer, 40, std::string("Ann"), 0,
                   Vector3{}, false, 0, net::PlayerRef{me});
         }},
        {"SyncDamage as a bot",
         [](net::NetworkView& v, net::ActorNumber me) {
             // The same call with a bot's name and the bot cause, again carrying Carl's number.
             v.RPC("SyncDamage", net::RpcTarget::AllBufferedViaServer, 40, std::string("John"),
                   static_cast<int>(DamageCause::Bot), Vector3{}, false, 0, net::PlayerRef{me});
         }},
        {"PickUpHealth",
         [](net::NetworkView& v, net::ActorNumber) {
             v.RPC("PickUpHealth", net::RpcTarget::Others, 1.0f);
         }},
        {"RpcSyncHealth",
         [](net::NetworkView& v, net::ActorNumber) {
             v.RPC("RpcSyncHealth", net::RpcTarget::Others, 1.0f);
         }},
    };
    for (const Forgery& f : forgeries) {
        {
            // Sent from Carl's world through his copy of Bob, so the calls reach the others as
            // coming from Carl.
            engine::World::Scope scope(carl.world);
            f.send(*carl.copyOf("Bob")->GetComponent<net::NetworkView>(),
                   carl.client().localActor());
        }
        // The calls go one at a time with half a second between them, so a change in health shows
        // up under the first call that made it.
        sim.room().StepFor(0.5f);
        const int held = bobUnchanged();
        sim.line(sim.room().time(), "forged %s on Bob from Carl: ignored on %d/%d", f.what, held,
                 sim.present());
        if (held != sim.present()) sim.fail("a forged %s changed Bob's health", f.what);
    }
    {
        engine::World::Scope scope(carl.world);
        // This request is an event and not a call on Bob's view. It gives the name of a player
        // where a floor weapon's belongs, so a client that obeyed it would remove Bob.
        kx_NexoNetwork::SendDataOverNetwork(
            PropertiesKeys::WeaponPickUpEvent,
            {{"type", std::int32_t(0)},
             {"name", "Bob"},
             {"gunID", std::int32_t(0)},
             {"actorID", std::int32_t(carl.client().localActor())}});
    }
    sim.room().StepFor(0.5f);
    sim.line(sim.room().time(), "forged pickup naming the player Bob from Carl: Bob still on %d/%d",
             sim.copies("Bob"), sim.present());
    // Here the test is Bob's presence and not his health: each client must still hold a copy of
    // him.
    if (sim.copies("Bob") != sim.present()) sim.fail("a pickup request removed a player");
    return 0;
}

int runPlayer(const PlayerOptions& o) {
    // Each entry pairs a scenario with the map its room loads. The scenario passes a map name to
    // setUpDuel as well, which picks the spawn positions by it, so the two must stay the same.
    static const std::map<std::string,
                          std::pair<int (*)(PlayerSim&, const PlayerOptions&), const char*>>
        scenarios = {{"duel", {runDuel, "Yard"}},         {"trade", {runTrade, "Yard"}},
                     {"latejoin", {runLateJoin, "Yard"}}, {"fall", {runFall, "Outpost"}},
                     {"pickup", {runPickup, "Yard"}},     {"forged", {runForged, "Yard"}}};
    auto it = scenarios.find(o.scenario);
    if (it == scenarios.end())
        return sim::usageError("player", "no scenario '" + o.scenario +
                                             "' (duel, trade, latejoin, fall, pickup, forged)");
    // The upper bound is the length of kNames; a larger count would read past its end.
    if (o.clients < 2 || o.clients > 16)
        return sim::usageError("player", "--clients must be 2 to 16");
    // Declared before connection and sim, so it is destroyed after them and the in-process service
    // outlives the room that uses it. It stays null when playing against a server.
    std::unique_ptr<connections::LocalServices> local;
    game::RoomConnection connection;
    if (o.server.empty()) {
        connections::LocalServicesOptions lo;
        lo.seed = o.seed;
        lo.conditions = {20, 5, 0};  // 20 ms each way, a little jitter
        local = std::make_unique<connections::LocalServices>(lo);
        connection = game::LocalConnection(*local);
    } else {
        connection = game::ServerConnection(o.server);
    }
    PlayerSim sim(o, connection, it->second.second);
    std::printf(
        "player %s on %s, %d clients, seed %llu, %s\n", o.scenario.c_str(), it->second.second,
        o.clients, static_cast<unsigned long long>(o.seed),
        o.server.empty() ? "in-process room service" : ("korvo-roomd at " + o.server).c_str());
    // A nonzero status means that the set-up or a join failed, and there is nothing to compare.
    // Disagreements do not come this way; they set sim.failed.
    if (it->second.first(sim, o) != 0)
        return sim::runFailed("player", "the scenario could not run");
    // Must run before failed is read, because the comparison between the clients happens in here.
    sim.report();
    // The number really in the room, which can differ from --clients: the late join and the forged
    // scenario turn 2 into 3.
    const int n = sim.present();
    if (sim.failed) {
        std::printf("verdict: the %d clients disagree\n", n);
        return sim::runFailed("player", "clients disagree");
    }
    std::printf("verdict: all %d clients agree\n", n);
    return 0;
}

// As the options are bound to fields of o and parsed after this returns, the callable shares
// ownership of it. The scenario name and the upper limit on clients are left for runPlayer to
// check.
sim::VerbRun setupPlayer(CLI::App& app) {
    auto o = std::make_shared<PlayerOptions>();
    app.add_option("--scenario", o->scenario, "duel, trade, latejoin, fall, pickup or forged")
        ->capture_default_str();
    app.add_option("--clients", o->clients, "Clients in the room (2 to 16)")
        ->check(sim::kPositive)
        ->capture_default_str();
    app.add_option("--seed", o->seed, "Seed of every client's world")->check(sim::kWhole);
    app.add_option("--server", o->server, "Play against a korvo-roomd at HOST:PORT");
    return [o] { return runPlayer(*o); };
}

}  // namespace

KORVO_SIM_VERB({"player",
                "scripted players: hits, deaths, credits, spawns, late joiners, pickups, forged "
                "calls, seen alike by every client",
                setupPlayer, 60});
