// The agreement checker of korvo-sim match: what each client showed (kill feed rows, team
// scores, the clock, round winners, votes, the ways out), stamped with match time and how
// many of the clients present showed it, and the verdict: every client present saw the
// same. It reads only the clients' match probes and their clocks.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "apps/sim/match_scripts.h"
#include "apps/sim/match_table.h"

namespace sim::match {

struct Observation {
    double matchTime = 0;  // seconds since the round's clock started
    std::string text;      // as printed, agreement count included
    bool agreed = true;
};

class AgreementChecker {
  public:
    // The room's header line.
    std::string Header(const MatchTable& table) const;
    // Called every frame: notes when the clock starts and samples the clocks.
    void Sample(MatchTable& table);
    // Reads every client's probe: the observations, in match time.
    void Finish(MatchTable& table, const std::vector<ScriptLine>& script);
    const std::vector<Observation>& observations() const { return observations_; }
    // One line per client that saw its match summary.
    const std::vector<std::string>& summaries() const { return summaries_; }
    bool agree() const;
    std::string Verdict(const MatchTable& table) const;

    // What the whole way checks once the match is over, on every client still present: the
    // kill feed row by row in the same order (each client from its join on), the final
    // scoreboard as the screens show it, the team scores and the winner. Returns what agreed,
    // "feed 181 lines, scoreboard, team scores, winner"; a difference is a disagreement
    // naming the client and what it showed.
    std::string FinalAgreement(
        MatchTable& table,
        const std::function<std::vector<std::string>(MatchTable::Client&)>& scoreboardOf);

    static std::string Stamp(double matchTime);

  private:
    struct Presence {
        double from = 0, to = 1e18;  // table seconds the client was in the room
    };
    double matchTimeOfServer(std::uint32_t serverMs) const;
    double matchTimeOfTable(double tableTime) const;

    bool started_ = false;
    double startServer_ = 0;  // server seconds at the clock's start (the master's)
    double startTable_ = 0;   // table seconds then
    double nextSample_ = 6.0;
    std::vector<Observation> observations_;
    std::vector<std::string> summaries_;
    std::string firstDisagreement_;
    std::map<std::string, Presence> presence_;
};

}  // namespace sim::match
