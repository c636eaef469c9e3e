// The bots' part of korvo-sim match.
#include "apps/sim/match_bots.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "bots/bot_probe.h"
#include "bots/bot_tables.h"
#include "bots/kx_ai_mananger.h"
#include "bots/kx_ai_shooter_agent.h"
#include "match/kx_game_manager.h"
#include "match/kx_match_time_manager.h"
#include "platform/engine/game_object.h"
#include "platform/net/views/network_view.h"

namespace sim::match {

namespace {

using Client = MatchTable::Client;

constexpr double kStatsEvery = 30.0;
constexpr double kForgeAt = 40.0;
constexpr double kAgreeWithin = 2.0;  // seconds a change may take to reach every client

// The null check on net() must stand before inRoom(). A client that leaveOnTime took out fails at
// once on its left flag, whatever its connection still reports.
bool present(Client& c) { return !c.left && c.net() && c.net()->inRoom(); }

// Instance() is asked inside in(), so that the answer is this client's own manager and not that of
// another client in the same process.
kx_AIMananger* managerOf(Client& c) {
    return c.in([] { return kx_AIMananger::Instance(); });
}

struct Tables {
    std::string stats, slots;
    bool operator==(const Tables&) const = default;
};
// Gives nothing when the client has no manager, which agreement() then counts as not holding the
// master's tables.
std::optional<Tables> tablesOf(Client& c) {
    kx_AIMananger* m = managerOf(c);
    if (!m) return std::nullopt;
    return c.in([&] { return Tables{m->GetCompiledBotsData(), m->GetCompiledSlotsData()}; });
}

// The first client, in table order, that is present and takes itself for the master. It can be
// null, for instance between a master's leave and the moment another client takes over, so callers
// must check it.
Client* masterOf(MatchTable& t) {
    for (auto& c : t.clients())
        if (present(*c) && c->net()->isMasterClient()) return c.get();
    return nullptr;
}

// How many present clients hold the master's tables, and how many are present.
std::pair<int, int> agreement(MatchTable& t, Client& master) {
    const auto mine = tablesOf(master);
    int same = 0, all = 0;
    for (auto& c : t.clients()) {
        if (!present(*c)) continue;
        ++all;
        // Without the first test, a master with no tables would match every client that has none
        // either, and the count would read as full agreement.
        same += mine && tablesOf(*c) == mine;
    }
    return {same, all};
}

std::string count(std::pair<int, int> a) {
    return "  (" + std::to_string(a.first) + "/" + std::to_string(a.second) + ")";
}

}  // namespace

// "2@45" gives client 1 and 45.0 seconds, since the text counts clients from 1 and the table from
// 0. A missing '@', a part that doesn't parse, client 0 or a negative time gives nothing.
std::optional<Timed> ParseTimed(const std::string& text) {
    const std::size_t at = text.find('@');
    if (at == std::string::npos) return std::nullopt;
    const auto client = bot_tables::ParseInt(text.substr(0, at));
    const auto seconds = bot_tables::ParseInt(text.substr(at + 1));
    if (!client || !seconds || *client < 1 || *seconds < 0) return std::nullopt;
    return Timed{*client - 1, static_cast<double>(*seconds)};
}

BotsScript::BotsScript(std::unique_ptr<MatchScript> inner, BotRun run)
    : inner_(std::move(inner)), run_(std::move(run)) {
    // One flag for each entry of run_, at the same index, so that each leave and each join is
    // acted on once.
    left_.assign(run_.leaves.size(), false);
    joined_.assign(run_.lateJoins.size(), false);
}

// The late joiners are added to whatever the inner script holds back itself; joinOnTime brings
// them in later.
int BotsScript::HeldBack() const {
    return inner_->HeldBack() + static_cast<int>(run_.lateJoins.size());
}

// The probes are switched on before the inner script begins, so that what its start causes is
// noted too. scriptedPlay has to reach the inner script before its Begin, and idle is read back
// only after it.
void BotsScript::Begin(MatchTable& t) {
    for (auto& c : t.clients()) c->in([] { kx_BotProbe::Enable(); });
    inner_->scriptedPlay = scriptedPlay;
    inner_->Begin(t);
    idle = inner_->idle;
}

// Returns -1 until the master's clock is initialized. The start is then kept in table time, so
// match time runs on unbroken when the master leaves or changes.
double BotsScript::matchTime(MatchTable& t) {
    if (!clockStarted_)
        if (Client* m = masterOf(t))
            if (m->in([] {
                    const kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
                    return clock && clock->Initialized;
                })) {
                clockStarted_ = true;
                startTable_ = t.time();
            }
    return clockStarted_ ? t.time() - startTable_ : -1.0;
}

void BotsScript::Frame(MatchTable& t) {
    inner_->Frame(t);
    // innerLines_ marks how many of the inner script's lines were already passed on, so each is
    // said once, in order.
    for (; innerLines_ < inner_->lines().size(); ++innerLines_)
        say(t, inner_->lines()[innerLines_].text);
    if (!inner_->failure.empty()) failure = inner_->failure;
    // Nothing timed runs before the clock does. Leaves and joins come before the statistics, so
    // that a line written in this frame counts the clients as they now stand.
    if (matchTime(t) < 0) return;
    leaveOnTime(t);
    joinOnTime(t);
    statsLine(t);
    if (run_.forged) forge(t);
}

void BotsScript::leaveOnTime(MatchTable& t) {
    const double now = matchTime(t);
    for (std::size_t i = 0; i < run_.leaves.size(); ++i) {
        const Timed& l = run_.leaves[i];
        // A client number not yet in the table is passed over without being marked, so a leave
        // meant for a late joiner still happens once that client has been added.
        if (left_[i] || now < l.seconds || l.client >= static_cast<int>(t.size())) continue;
        left_[i] = true;
        Client& c = t.client(static_cast<std::size_t>(l.client));
        if (!present(c)) continue;
        // Read before leaveRoom(), because it decides afterwards whether the line can be said now
        // or must wait for the new master.
        const bool wasMaster = c.net()->isMasterClient();
        c.in([&] { c.net()->leaveRoom(); });
        c.left = true;
        if (wasMaster)
            announce_.push_back({c.nick, t.time()});
        else
            say(t, c.nick + " left");
    }
    // The master's leave reads with the master that every other client then names.
    for (auto it = announce_.begin(); it != announce_.end();) {
        Client* m = masterOf(t);
        int same = 0, all = 0;
        for (auto& c : t.clients()) {
            if (!present(*c)) continue;
            ++all;
            const ::net::Player* seen = c->net()->masterClient();
            same += m && seen && seen->nickName == m->nick;
        }
        // The line waits until every present client names the new master, or until more than 2 s
        // have passed, when it shows the shortfall: with three clients left, one of them behind,
        // it ends in (2/3). While there is no master at all it keeps waiting.
        if (m && (same == all || t.time() - it->since > kAgreeWithin)) {
            say(t, it->who + " left; We have a new MasterClient: " + m->nick + count({same, all}));
            it = announce_.erase(it);
        } else {
            ++it;
        }
    }
}

void BotsScript::joinOnTime(MatchTable& t) {
    const double now = matchTime(t);
    for (std::size_t i = 0; i < run_.lateJoins.size(); ++i) {
        if (joined_[i] || now < run_.lateJoins[i].seconds) continue;
        // Marked before the attempt, so a failed Enter sets failure once and is not tried again on
        // each frame.
        joined_[i] = true;
        // The table's size is the index of the next unused name, so names are handed out in the
        // order the clients are added.
        const std::string nick = ClientNames()[t.size()];
        MatchTable::Client& c = t.Add(nick);
        // Begin reached only the clients there at the start; a late one needs its probe switched
        // on here, before it enters the room.
        c.in([] { kx_BotProbe::Enable(); });
        std::string error;
        if (!t.Enter(c, error)) {
            failure = error;
            continue;
        }
        say(t, nick + " joins the running match");
    }
}

// statsDue_ is negative while no line is pending and otherwise holds the table time at which one
// fell due. The wait for agreement is measured from there.
void BotsScript::statsLine(MatchTable& t) {
    const double now = matchTime(t);
    if (now >= nextStats_ && statsDue_ < 0) statsDue_ = t.time();
    if (statsDue_ < 0) return;
    Client* m = masterOf(t);
    if (!m) return;
    const auto a = agreement(t, *m);
    // A change on its way is not a disagreement: the line waits for it a little.
    if (a.first != a.second && t.time() - statsDue_ < kAgreeWithin) return;
    statsDue_ = -1;
    // Counted from the planned time and not from when the line was said: a line due at 30 s but
    // held until 31.5 s is still followed by one at 60 s.
    nextStats_ += kStatsEvery;
    kx_AIMananger* manager = managerOf(*m);
    if (!manager) return;
    std::string line = "bots:";
    // FFA and GR have one list, under Team::All; the other modes list the two teams apart. Each
    // bot reads as name, kills/deaths, score.
    const bool teams = t.options().mode != GameMode::FFA && t.options().mode != GameMode::GR;
    const Team order[] = {Team::Team1, Team::Team2};
    bool firstTeam = true;
    for (Team team : teams ? std::vector<Team>(order, order + 2) : std::vector<Team>{Team::All}) {
        line += firstTeam ? " " : " | ";
        firstTeam = false;
        line += enumName(team);
        bool first = true;
        for (const BotsStats& s : manager->BotsStatistics) {
            if (s.Team != team) continue;
            line += first ? " " : ", ";
            first = false;
            line += s.Name + " " + std::to_string(s.Kills) + "/" + std::to_string(s.Deaths) + " " +
                    std::to_string(s.Score);
        }
    }
    say(t, line + count(a));
    if (a.first != a.second) {
        ok_ = false;
        // Only the first failure is kept; finalCheck leaves it standing.
        if (verdict_.empty()) verdict_ = "the bot tables differ at " + line;
    }
}

// Works in two steps over several frames: the calls are sent once from a client that is not the
// master, and about a second later every other client's count of dropped calls is compared with
// the count taken before.
void BotsScript::forge(MatchTable& t) {
    Client* m = masterOf(t);
    Client* forger = nullptr;
    for (auto& c : t.clients())
        if (present(*c) && c.get() != m) {
            forger = c.get();
            break;
        }
    if (!m || !forger) return;
    if (!forgedSent_ && matchTime(t) >= kForgeAt) {
        // A bot of the master's that the forger's copy knows.
        kx_AIShooterAgent* target = nullptr;
        for (const auto& go : forger->world->objects())
            if (auto* b = go->GetComponent<kx_AIShooterAgent>(); b && !b->isDeath && b->nexoView())
                target = b;
        kx_AIMananger* manager = managerOf(*forger);
        // forgedSent_ is still false here, so the sending is tried again on the next frame, until
        // the forger knows a living bot with a view.
        if (!target || !manager) return;
        forgedSent_ = true;
        forgedAt_ = t.time();
        droppedBefore_.clear();
        // The counts are taken before anything is sent and kept by table index, which holds
        // because clients that leave stay in the table.
        for (auto& c : t.clients())
            droppedBefore_.push_back(c->in([] { return kx_BotProbe::Dropped(); }));
        forger->in([&] {
            net::NetworkView* bot = target->nexoView();
            net::NetworkView* tables = manager->View();
            const int own = kx_GameManager::LocalPlayerViewID();
            tables->RPC("SyncBotStat", net::RpcTarget::Others, target->AIName(), 0,
                        std::uint8_t(0));
            tables->RPC("SyncAllBotsStats", net::RpcTarget::Others, std::string(), 0);
            bot->RPC("RpcDoDamage", net::RpcTarget::AllViaServer, 500, std::string("Rifle"),
                     engine::Vector3{}, bot->viewID(), true, false, 0);
            bot->RPC("RpcDoDamage", net::RpcTarget::AllViaServer, -50, std::string("Rifle"),
                     engine::Vector3{}, own, false, false, 0);
            bot->RPC("RPCShooterBot", net::RpcTarget::Others,
                     net::NetTable{{"type", std::uint8_t(0)}, {"instant", true}});
            bot->RPC("RpcAIFire", net::RpcTarget::Others, engine::Vector3{}, engine::Vector3{});
            bot->RPC("SyncAIWeapon", net::RpcTarget::Others, 99);
            bot->RPC("RpcSync", net::RpcTarget::Others, 1);
        });
        return;
    }
    if (forgedSent_ && !forgedReported_ && t.time() >= forgedAt_ + 1.0) {
        forgedReported_ = true;
        // Must equal the number of RPC calls sent above: two on the manager's view and six on the
        // bot's.
        constexpr int kForged = 8;
        int refused = 0, others = 0;
        // A client added after the sending has no earlier count and is left out by the second
        // bound.
        for (std::size_t i = 0; i < t.size() && i < droppedBefore_.size(); ++i) {
            Client& c = t.client(i);
            if (!present(c) || &c == forger) continue;
            ++others;
            // At least eight, not exactly eight, since other calls may have been dropped in the
            // same second.
            refused += c.in([] { return kx_BotProbe::Dropped(); }) - droppedBefore_[i] >= kForged;
        }
        say(t, "forged by " + forger->nick + ": " + std::to_string(kForged) +
                   " bot calls, all refused on " + std::to_string(refused) + "/" +
                   std::to_string(others));
        if (refused != others) {
            ok_ = false;
            if (verdict_.empty()) verdict_ = "a forged bot call was taken";
        }
    }
}

// Once the inner script is done, the tables get up to 2 s to settle. If it ends at 300 s and the
// tables agree at 301.2 s, the check is made then; if they still differ at 302 s it is made
// anyway. checked_ keeps the probe lines from being said twice.
bool BotsScript::Done(MatchTable& t) {
    if (!inner_->Done(t)) return false;
    if (checked_) return true;
    if (doneAt_ < 0) doneAt_ = t.time();
    if (!finalCheck(t, t.time() - doneAt_ >= kAgreeWithin)) return false;
    probeLines(t);
    checked_ = true;
    return true;
}

void BotsScript::probeLines(MatchTable& t) {
    // Shots and the time stuck are noted where the bot lived (its master then); hits and
    // deaths on every client: those of the client in the room longest.
    std::map<std::string, BotProbeTotals> all;
    std::map<std::string, float> stuck;
    Client* witness = nullptr;
    for (auto& c : t.clients()) {
        if (!witness && present(*c)) witness = c.get();
        c->in([&] {
            // Added up over all clients, those that left included, because a bot's shots are split
            // among the clients that were master during its life.
            for (const auto& [bot, totals] : kx_BotProbe::Totals()) all[bot].shots += totals.shots;
            for (const auto& [bot, seconds] : kx_BotProbe::Stuck()) stuck[bot] += seconds;
        });
    }
    if (!witness) return;
    witness->in([&] {
        for (const auto& [bot, totals] : kx_BotProbe::Totals()) {
            // Set, not added: every client notes the same hits, so summing 100 damage over three
            // clients would give 300.
            all[bot].damageTaken = totals.damageTaken;
            all[bot].deaths = totals.deaths;
        }
    });
    for (const auto& [bot, totals] : all) {
        if (bot.empty()) continue;
        char seconds[16];
        std::snprintf(seconds, sizeof seconds, "%.1f", stuck[bot]);
        say(t, "probe " + bot + ": " + std::to_string(totals.shots) + " shots, " +
                   std::to_string(totals.damageTaken) + " damage taken, " +
                   std::to_string(totals.deaths) + " deaths, stuck " + seconds + " s");
    }
}

// Returns false only to ask for another try, while the tables differ and time is left. True means
// the check is finished, passed or not.
bool BotsScript::finalCheck(MatchTable& t, bool lastChance) {
    Client* m = masterOf(t);
    if (!m) {
        ok_ = false;
        verdict_ = "no master client at the end";
        return true;
    }
    const auto a = agreement(t, *m);
    if (a.first != a.second && !lastChance) return false;
    kx_AIMananger* manager = managerOf(*m);
    std::set<std::string> names;
    bool unique = true;
    int empty = 0;
    if (manager) {
        // The insert stands first so that it runs for every name, even after a repeat was found.
        for (const BotsStats& s : manager->BotsStatistics)
            unique = names.insert(s.Name).second && unique;
        // A slot is empty when neither a player nor a bot holds it; both teams' lists are counted.
        for (const auto* list : {&manager->Team1PlayersSlots, &manager->Team2PlayersSlots})
            for (const PlayersSlots& s : *list) empty += s.Player.empty() && s.Bot.empty();
    }
    std::string out = "(bot stats, slots); names " + std::string(unique ? "unique" : "repeat") +
                      "; empty slots " + std::to_string(empty);
    if (a.first != a.second) {
        ok_ = false;
        // With 3 of 4 clients agreeing this reads "differ on 1 of 4 clients". A master without a
        // manager ends here too, since agreement() then counts nobody.
        out = "but the bot tables differ on " + std::to_string(a.second - a.first) + " of " +
              std::to_string(a.second) + " clients; " + out;
    }
    if (!unique || empty != 0) ok_ = false;
    // A failure noted during the match keeps its own text; otherwise the result of this check
    // becomes the verdict, whether it passed or failed.
    if (verdict_.empty() || ok_) verdict_ = out;
    return true;
}

}  // namespace sim::match
