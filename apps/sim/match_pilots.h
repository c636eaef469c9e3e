// The hands of korvo-sim match's players in the map: an autopilot for each client (none for
// a client a scenario keeps idle, or one a timed input script plays instead), and the
// scoreboard key held so that every board stays on screen to be read and compared at the end.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "apps/sim/autopilot.h"
#include "apps/sim/match_table.h"

namespace sim::match {

class Pilots {
  public:
    // `idle` names the clients nobody plays (they may be kicked for it).
    Pilots(MatchTable& table, const std::set<std::string>* idle);
    ~Pilots();

    // Every client's hands for this frame (the table calls it after each frame).
    void Frame();
    // The clients whose hands are someone else's (a script).
    std::set<std::string> scripted;

  private:
    MatchTable& table_;
    const std::set<std::string>* idle_;
    std::map<std::string, std::unique_ptr<Autopilot>> pilots_;
    std::set<std::string> boardHeld_;
};

}  // namespace sim::match
