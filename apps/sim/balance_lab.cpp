// One bot match of the balance lab and the tables over many.
//
// [SECTION] one match
// [SECTION] a job's line
// [SECTION] the tables
#include "apps/sim/balance_lab.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "apps/sim/match_pilots.h"
#include "apps/sim/match_scripts.h"
#include "apps/sim/match_table.h"
#include "bots/kx_ai_shooter_weapon.h"
#include "bots/kx_ai_weapon.h"
#include "core/kx_game_data.h"
#include "match/kx_match_time_manager.h"
#include "match/match_probe.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_shot_probe.h"

namespace sim::balance {

namespace {

using ::match::MatchProbe;
using ::match::ProbeEvent;
using ::match::ProbeKind;

// Decides both how a winner and margin are worked out and whether the team columns are filled.
bool teamMode(GameMode m) { return m != GameMode::FFA && m != GameMode::GR; }

// "Ann [Assault Rifle] BOT Ivy headshot": killer, weapon, victim, head shot; none for the
// rows that are not kills (joins, team changes, leaves).
struct Kill {
    std::string killer, weapon, victim;
    bool headshot = false;
};
// In the row above, " [" is at 3 and "] " at 18, so the weapon is the 13 characters from 5 and the
// victim starts at 20. A row without both brackets is not a kill.
std::optional<Kill> killOf(const std::string& row) {
    const std::size_t open = row.find(" [");
    const std::size_t close = open == std::string::npos ? open : row.find("] ", open);
    if (close == std::string::npos) return std::nullopt;
    Kill k;
    k.killer = row.substr(0, open);
    k.weapon = row.substr(open + 2, close - open - 2);
    k.victim = row.substr(close + 2);
    constexpr std::string_view kHead = " headshot";
    // The suffix is cut only when something is left in front of it, so the victim's name never
    // becomes empty.
    if (k.victim.size() > kHead.size() &&
        k.victim.compare(k.victim.size() - kHead.size(), kHead.size(), kHead) == 0) {
        k.headshot = true;
        k.victim.resize(k.victim.size() - kHead.size());
    }
    return k;
}

// What the master's World shows over the match, read after every frame.
class Watcher {
  public:
    // Client 0 must already be in the table. The callback holds this object's address, so the
    // watcher must not move while it is registered.
    Watcher(sim::match::MatchTable& table, MatchFigures& out) : table_(table), out_(out) {
        sim::match::MatchTable::Client& master = table_.client(0);
        engine::World& w = *master.world;
        kx_ShotProbe::Of(w).onResolved = [this](const kx_ShotRecord& r) { resolved(r); };
        data_ = master.in([] { return kx_GameData::Instance(); });
    }
    // Removes the callback before the object it points to goes away. The table has to outlive the
    // watcher, which PlayMatch ensures by declaring it first.
    ~Watcher() {
        if (table_.size() > 0) kx_ShotProbe::Of(*table_.client(0).world).onResolved = nullptr;
    }

    void Frame() {
        sim::match::MatchTable::Client& master = table_.client(0);
        master.in([&] {
            const kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
            // The match counts from the first frame on which its clock is initialized; loading and
            // waiting before that are left out of the length and the figures.
            if (startedAt_ < 0 && clock && clock->Initialized) startedAt_ = table_.time();
            const auto& events = MatchProbe::Current().events();
            // seen_ remembers how far the list has been read, so each event is counted once.
            // Reading events before sampling means a round end found in this frame already stops
            // the sampling below.
            for (; seen_ < events.size(); ++seen_) take(events[seen_]);
            if (startedAt_ >= 0 && endedAt_ < 0) {
                heldFor_ += table_.frameSeconds();
                if (heldFor_ >= 1.0f) {
                    // Subtracts a second instead of resetting to 0, so the remainder carries over
                    // and the samples do not drift from match time.
                    heldFor_ -= 1.0f;
                    sampleHeld();
                }
            }
        });
    }

    // Works out length, winner and margin from what was gathered; call it once, after the last
    // frame. If no round end was seen, the present time closes the match.
    void Finish() {
        if (endedAt_ < 0) endedAt_ = table_.time();
        out_.lengthMs = std::lround((endedAt_ - std::max(0.0, startedAt_)) * 1000.0);
        if (teamMode(out_.mode)) {
            // "Delta 50 : 48 Reapers": the first is Team1.
            long a = 0, b = 0;
            if (const std::size_t colon = lastScore_.find(" : "); colon != std::string::npos) {
                // In the example the colon text starts at 8, the space before the first number is
                // at 5, and atol reads 50 from 6 and 48 from 11, stopping at the next space. With
                // no score seen, both stay 0 and the match is a draw.
                const std::size_t aAt = lastScore_.rfind(' ', colon - 1);
                a = std::atol(lastScore_.c_str() + (aAt == std::string::npos ? 0 : aAt + 1));
                b = std::atol(lastScore_.c_str() + colon + 3);
            }
            out_.winner = a > b ? 1 : b > a ? 2 : 0;
            out_.margin = std::labs(a - b);
        } else {
            // Without teams the margin is the lead of the best killer over the second: 12 and 9
            // give 3. A lone killer leads by all their kills.
            std::vector<long> best;
            for (const auto& [name, n] : killsBy_) best.push_back(n);
            std::sort(best.rbegin(), best.rend());
            out_.margin = best.empty() ? 0 : best[0] - (best.size() > 1 ? best[1] : 0);
        }
    }

  private:
    // Score rows are still read after the round end, so a final score that arrives late counts.
    // Kills after it do not.
    void take(const ProbeEvent& e) {
        if (e.kind == ProbeKind::Score) lastScore_ = e.text;
        if (e.kind == ProbeKind::RoundEnd && endedAt_ < 0) endedAt_ = table_.time();
        if (e.kind != ProbeKind::Feed || endedAt_ >= 0) return;
        const std::optional<Kill> k = killOf(e.text);
        if (!k) return;
        WeaponFigures& f = out_.weapons[k->weapon];
        ++f.kills;
        ++out_.kills;
        f.headshots += k->headshot;
        // A player who kills themselves adds to the weapon's kills and the match total, but gains
        // nothing towards the margin.
        if (k->killer != k->victim) ++killsBy_[k->killer];
        // The kill's distance is that of the last hit on the victim, when it was this weapon's.
        if (auto hit = lastHit_.find(k->victim);
            hit != lastHit_.end() && hit->second.weapon == k->weapon) {
            // Stored in whole centimetres so it survives the text line exactly: 12.34 m adds 1234.
            // Kills without a matching hit are not in killsWithDistance, which keeps them from
            // pulling the mean down.
            f.killDistanceCm += std::lround(hit->second.distance * 100.0f);
            ++f.killsWithDistance;
            // Used up by this kill, so the victim's next death cannot borrow the distance of an
            // old hit.
            lastHit_.erase(hit);
        }
    }

    // Called by the shot probe for each resolved shot. Shots outside the running match are
    // dropped, so they match the period in which kills and held time are counted.
    void resolved(const kx_ShotRecord& r) {
        if (startedAt_ < 0 || endedAt_ >= 0 || !data_) return;
        const std::string& weapon = data_->GetWeapon(r.gunID).Name;
        WeaponFigures& f = out_.weapons[weapon];
        ++f.shots;
        if (!r.hit) return;
        ++f.hits;
        f.damage += r.damage;
        // Overwrites the earlier hit, leaving the latest for take() to pair with the feed row. The
        // pairing needs the gun's name in the game data to equal the one in the feed.
        lastHit_[r.victim] = {weapon, r.distance};
    }

    // Which weapon every actor of the match holds this second.
    void sampleHeld() {
        // Adds one second per holder, so three actors with the same weapon add 3 in one sample.
        // Players are found through their gun manager, where a negative ID means no gun in hand,
        // and bots through their shooter component.
        if (!data_) return;
        for (kx_GunManager* g : engine::FindObjectsOfType<kx_GunManager>())
            if (const int id = g->GetCurrentGunID(); id >= 0)
                ++out_.weapons[data_->GetWeapon(id).Name].heldSeconds;
        for (auto* b : engine::FindObjectsOfType<kx_AIShooterWeapon>())
            if (const auto* w = b->Weapon.get())
                ++out_.weapons[data_->GetWeapon(w->GunID).Name].heldSeconds;
    }

    sim::match::MatchTable& table_;
    MatchFigures& out_;
    const kx_GameData* data_ = nullptr;
    std::size_t seen_ = 0;
    double startedAt_ = -1, endedAt_ = -1;
    float heldFor_ = 0;
    std::string lastScore_;
    struct Hit {
        std::string weapon;
        float distance = 0;
    };
    std::map<std::string, Hit> lastHit_;  // the last hit on each victim
    std::map<std::string, long> killsBy_;
};

}  // namespace

// [SECTION] one match

std::optional<MatchFigures> PlayMatch(const MatchPlan& plan, std::string& error) {
    // Plays one match with a single client and bots, and returns its figures. On failure it
    // returns nothing and error says why.
    sim::match::MatchOptions o;
    o.mode = plan.mode;
    o.map = plan.map;
    o.clients = 1;
    o.goal = plan.goal;
    o.time = plan.time;
    o.size = plan.size;
    o.seed = plan.seed;
    o.bots = true;
    o.fps = 30;
    sim::match::MatchTable table(o);
    auto script = sim::match::MakeScript("");
    script->scriptedPlay = false;
    sim::match::MatchTable::Client& master = table.Add(sim::match::ClientNames().front());
    if (!table.Enter(master, error)) return std::nullopt;

    MatchFigures out;
    out.index = plan.index;
    out.mode = plan.mode;
    sim::match::Pilots pilots(table, &script->idle);
    Watcher watcher(table, out);
    // A copy, since afterFrame is replaced next; a reference would make the new hook call itself
    // without end. The earlier hook runs first and the watcher then reads the result.
    const std::function<void()> hands = table.afterFrame;
    table.afterFrame = [&] {
        hands();
        watcher.Frame();
    };
    script->Begin(table);
    // Two minutes beyond the planned time, in the table's own time, so a match that never finishes
    // ends as an error and does not block the job.
    const double limit = table.time() + plan.time + 120.0;
    while (!script->Done(table) && table.time() < limit) {
        table.Step();
        script->Frame(table);
    }
    // Put back before either return below, because the hook refers to local variables of this
    // function.
    table.afterFrame = hands;
    if (!script->Done(table)) {
        error = "match " + std::to_string(plan.index + 1) + " (seed " + std::to_string(plan.seed) +
                ") did not end in time";
        return std::nullopt;
    }
    watcher.Finish();
    // Needs the length that Finish has just set. A match counts as ended by its goal when more
    // than a second of the planned time was left: with 300 s planned, 298.9 s qualifies and 299.5
    // s does not.
    out.byGoal = out.lengthMs + 1000 < plan.time * 1000L;
    return out;
}

// [SECTION] a job's line

std::string MatchFigures::Serialize() const {
    // index mode length byGoal winner margin kills; then per weapon: its name in quotes and
    // its eight figures. Weapon names hold no quote.
    std::ostringstream s;
    // Parse reads the same fields in the same order, so a field added here must be added there
    // too.
    s << index << ' ' << static_cast<int>(mode) << ' ' << lengthMs << ' ' << byGoal << ' ' << winner
      << ' ' << margin << ' ' << kills;
    for (const auto& [name, f] : weapons)
        s << " \"" << name << "\" " << f.kills << ' ' << f.headshots << ' ' << f.shots << ' '
          << f.hits << ' ' << f.damage << ' ' << f.killDistanceCm << ' ' << f.killsWithDistance
          << ' ' << f.heldSeconds;
    return s.str();
}

// Rebuilds the figures from a line of Serialize. A missing number, a cut-off weapon or trailing
// text rejects the whole line, so no half-read match reaches the tables.
std::optional<MatchFigures> MatchFigures::Parse(const std::string& line) {
    std::istringstream s(line);
    MatchFigures m;
    int mode = 0;
    if (!(s >> m.index >> mode >> m.lengthMs >> m.byGoal >> m.winner >> m.margin >> m.kills))
        return std::nullopt;
    m.mode = static_cast<GameMode>(mode);
    // A quote announces another weapon. Reading the name up to the closing quote lets it contain
    // spaces, as "Assault Rifle" does.
    while (s >> std::ws && s.peek() == '"') {
        s.get();
        std::string name;
        if (!std::getline(s, name, '"')) return std::nullopt;
        WeaponFigures f;
        if (!(s >> f.kills >> f.headshots >> f.shots >> f.hits >> f.damage >> f.killDistanceCm >>
              f.killsWithDistance >> f.heldSeconds))
            return std::nullopt;
        m.weapons[name] = f;
    }
    // The loop also stops at text that is not a quote; only a line read to its end is accepted.
    if (!s.eof()) return std::nullopt;
    return m;
}

// [SECTION] the tables

namespace {

std::string fixed(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string minutesSeconds(double seconds) {
    // Rounds to whole seconds before splitting, so 59.6 becomes 01:00 and not 00:60.
    const long s = std::lround(seconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld", s / 60, s % 60);
    return buf;
}

}  // namespace

Tables MakeTables(const std::vector<MatchFigures>& matches,
                  const std::vector<std::string>& weaponOrder) {
    // Adds up the matches per weapon and per mode, then writes each row twice: aligned text for
    // reading and CSV with more decimals.
    Tables t;
    // Per weapon, in the weapon table's order; weapons nobody used are left out.
    std::map<std::string, WeaponFigures> sum;
    long allKills = 0;
    for (const MatchFigures& m : matches)
        for (const auto& [name, f] : m.weapons) {
            // Raw counts are summed and the ratios taken at the end, so a match with many shots
            // weighs more than one with few.
            WeaponFigures& s = sum[name];
            s.kills += f.kills;
            s.headshots += f.headshots;
            s.shots += f.shots;
            s.hits += f.hits;
            s.damage += f.damage;
            s.killDistanceCm += f.killDistanceCm;
            s.killsWithDistance += f.killsWithDistance;
            s.heldSeconds += f.heldSeconds;
            allKills += f.kills;
        }
    std::vector<std::string> order = weaponOrder;
    // Weapons missing from the given order still get a row, after the listed ones and in
    // alphabetical order.
    for (const auto& [name, f] : sum)
        if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    auto perMinuteHeld = [](const WeaponFigures& f) {
        // 30 kills over 600 held seconds give 3.0 a minute. The -1 marks a weapon that was never
        // sampled in a hand, which is different from one held without a kill, which gives 0.
        return f.heldSeconds > 0 ? f.kills * 60.0 / static_cast<double>(f.heldSeconds) : -1.0;
    };
    std::vector<double> held;
    for (const auto& name : order)
        if (auto it = sum.find(name); it != sum.end() && perMinuteHeld(it->second) >= 0)
            held.push_back(perMinuteHeld(it->second));
    std::sort(held.begin(), held.end());
    // For an even count, the mean of the two middle values: 1, 2, 4 and 10 give 3. Weapons held
    // without a kill are included and pull it down.
    const double median = held.empty() ? 0
                          : held.size() % 2
                              ? held[held.size() / 2]
                              : (held[held.size() / 2 - 1] + held[held.size() / 2]) / 2;
    char line[256];
    std::snprintf(line, sizeof line, "%-18s %6s %6s %6s %7s %7s %6s %8s %7s %9s", "weapon", "kills",
                  "share", "head%", "shots", "hits", "acc%", "damage", "dist m", "kpm held");
    t.weaponRows.emplace_back(line);
    t.weaponCsv.emplace_back(
        "weapon,kills,share,headshot_pct,shots,hits,accuracy_pct,damage,mean_kill_distance_m,"
        "kills_per_minute_held,outlier");
    for (const auto& name : order) {
        auto it = sum.find(name);
        // A weapon that was only carried gets no row, though its rate of 0 has already counted in
        // the median.
        if (it == sum.end() || (it->second.kills == 0 && it->second.shots == 0)) continue;
        const WeaponFigures& f = it->second;
        const double share = allKills ? 100.0 * f.kills / allKills : 0;
        const double head = f.kills ? 100.0 * f.headshots / f.kills : 0;
        const double acc = f.shots ? 100.0 * f.hits / f.shots : 0;
        const double dist =
            f.killsWithDistance ? f.killDistanceCm / 100.0 / f.killsWithDistance : 0;
        const double kpm = perMinuteHeld(f);
        // Far from the median kills per minute held: more than half again, or less than half.
        const bool outlier = kpm >= 0 && median > 0 && (kpm > median * 1.5 || kpm < median * 0.5);
        // The text table shows a dash where there is no value; the CSV leaves the cell empty, so
        // it is not read as a number.
        const std::string kpmText = kpm < 0 ? "-" : fixed(kpm, 2);
        const std::string distText = f.killsWithDistance ? fixed(dist, 1) : "-";
        std::snprintf(line, sizeof line, "%-18s %6ld %5s%% %5s%% %7ld %7ld %5s%% %8ld %7s %9s%s",
                      name.c_str(), f.kills, fixed(share, 1).c_str(), fixed(head, 1).c_str(),
                      f.shots, f.hits, fixed(acc, 1).c_str(), f.damage, distText.c_str(),
                      kpmText.c_str(), outlier ? " *" : "");
        t.weaponRows.emplace_back(line);
        t.weaponCsv.push_back(
            name + "," + std::to_string(f.kills) + "," + fixed(share, 2) + "," + fixed(head, 2) +
            "," + std::to_string(f.shots) + "," + std::to_string(f.hits) + "," + fixed(acc, 2) +
            "," + std::to_string(f.damage) + "," +
            (f.killsWithDistance ? fixed(dist, 2) : std::string()) + "," +
            (kpm < 0 ? std::string() : fixed(kpm, 3)) + "," + (outlier ? "*" : ""));
    }

    // Per mode, in the game's order of modes.
    struct ModeSum {
        long matches = 0, lengthMs = 0, byGoal = 0, team1 = 0, team2 = 0, draws = 0, margin = 0,
             kills = 0;
    };
    // Keyed by the mode's number, which gives the rows their order. An entry appears only with its
    // first match, so the divisions by matches below cannot meet a zero.
    std::map<int, ModeSum> modes;
    for (const MatchFigures& m : matches) {
        ModeSum& s = modes[static_cast<int>(m.mode)];
        ++s.matches;
        s.lengthMs += m.lengthMs;
        s.byGoal += m.byGoal;
        s.team1 += m.winner == 1;
        s.team2 += m.winner == 2;
        s.draws += m.winner == 0;
        s.margin += m.margin;
        s.kills += m.kills;
    }
    std::snprintf(line, sizeof line, "%-5s %7s %7s %7s %7s %6s %6s %5s %7s %9s", "mode", "matches",
                  "length", "by goal", "by time", "Team1", "Team2", "draw", "margin", "kills/min");
    t.modeRows.emplace_back(line);
    t.modeCsv.emplace_back(
        "mode,matches,mean_length_s,ended_by_goal,ended_by_time,team1_wins,team2_wins,draws,"
        "mean_winning_margin,kills_per_minute");
    for (const auto& [mode, s] : modes) {
        const bool teams = teamMode(static_cast<GameMode>(mode));
        const double length = s.lengthMs / 1000.0 / static_cast<double>(s.matches);
        // Total kills over total time, not a mean of each match's rate: 90 kills in 600000 ms give
        // 9 a minute.
        const double kpm = s.lengthMs ? s.kills * 60000.0 / static_cast<double>(s.lengthMs) : 0;
        const double margin = static_cast<double>(s.margin) / static_cast<double>(s.matches);
        // Modes without teams show a dash, since their zero wins would otherwise read as a result.
        auto teamText = [teams](long n) { return teams ? std::to_string(n) : std::string("-"); };
        std::snprintf(line, sizeof line, "%-5s %7ld %7s %7ld %7ld %6s %6s %5s %7s %9s",
                      std::string(enumName(static_cast<GameMode>(mode))).c_str(), s.matches,
                      minutesSeconds(length).c_str(), s.byGoal, s.matches - s.byGoal,
                      teamText(s.team1).c_str(), teamText(s.team2).c_str(),
                      teamText(s.draws).c_str(), fixed(margin, 1).c_str(), fixed(kpm, 2).c_str());
        t.modeRows.emplace_back(line);
        t.modeCsv.push_back(
            std::string(enumName(static_cast<GameMode>(mode))) + "," + std::to_string(s.matches) +
            "," + fixed(length, 1) + "," + std::to_string(s.byGoal) + "," +
            std::to_string(s.matches - s.byGoal) + "," + (teams ? std::to_string(s.team1) : "") +
            "," + (teams ? std::to_string(s.team2) : "") + "," +
            (teams ? std::to_string(s.draws) : "") + "," + fixed(margin, 2) + "," + fixed(kpm, 3));
    }
    return t;
}

}  // namespace sim::balance
