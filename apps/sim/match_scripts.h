// How the clients of korvo-sim match play: the script every scenario runs (kills through
// the game's damage path, input so nobody idles, flag runs in capture the flag, joining
// again after a round) and the scenarios on top of it, registered by name so other verbs
// and later features add theirs ("weapons", "bots" ...). A scenario says what it did
// through lines the verb prints with the agreement checker's.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apps/sim/match_table.h"

namespace sim::match {

// A line of the run that is not a display of the match (what a scenario did, and how many
// clients saw its outcome).
struct ScriptLine {
    double time = 0;  // table seconds
    std::string text;
};

class MatchScript {
  public:
    virtual ~MatchScript() = default;
    // The clients are in the map.
    virtual void Begin(MatchTable& table) { (void)table; }
    virtual void Frame(MatchTable& table);
    // The run is over: the match ended on every client (or its rounds were played).
    virtual bool Done(MatchTable& table);
    // Clients that enter only later in the run (a late joiner).
    virtual int HeldBack() const { return 0; }
    const std::vector<ScriptLine>& lines() const { return lines_; }
    // The clients a scenario keeps still (no input: the idle kick's target).
    std::set<std::string> idle;
    // A scenario's own failure (what it asked for did not happen); empty when all went.
    std::string failure;
    // The script plays the match itself (kills through the damage path, flag runs, the
    // next round's team); off when the players' own hands play (the autopilots).
    bool scriptedPlay = true;

  protected:
    void say(MatchTable& table, std::string text) {
        lines_.push_back({table.time(), std::move(text)});
    }
    // One kill by a random shooter of a random enemy it can hit, through the damage path.
    bool kill(MatchTable& table);
    void keepBusy(MatchTable& table);
    void flagRun(MatchTable& table);
    void rejoinAfterRound(MatchTable& table);
    double nextKill_ = 8.0;
    double nextInput_ = 0;
    double nextRun_ = 20.0;

  private:
    std::vector<ScriptLine> lines_;
};

using ScriptFactory = std::function<std::unique_ptr<MatchScript>()>;
// The scenarios by name; "" is plain play.
std::map<std::string, ScriptFactory>& Scenarios();
std::unique_ptr<MatchScript> MakeScript(const std::string& scenario);

}  // namespace sim::match
