// The bots of korvo-sim match --bots: clients that leave or join late on time, a line of
// the bots' statistics every 30 s with how many clients hold the master's tables, forged
// bot calls with --scenario forged, and the bot checks of the verdict (every client's
// tables the master's, bot names unique, no slot left empty).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/sim/match_scripts.h"

namespace sim::match {

// "I@SEC": client I (1 is the first, the master) at SEC seconds of match time.
struct Timed {
    int client = 0;  // 0-based
    double seconds = 0;
};
std::optional<Timed> ParseTimed(const std::string& text);

struct BotRun {
    std::vector<Timed> leaves;
    std::vector<Timed> lateJoins;  // the last clients, held back until their time
    bool forged = false;
};

class BotsScript final : public MatchScript {
  public:
    BotsScript(std::unique_ptr<MatchScript> inner, BotRun run);

    void Begin(MatchTable& t) override;
    void Frame(MatchTable& t) override;
    bool Done(MatchTable& t) override;
    int HeldBack() const override;

    // What the verdict adds: "(bot stats, slots); names unique; empty slots 0", or the
    // first bot check that failed.
    std::string Verdict() const { return verdict_; }
    bool ok() const { return ok_; }

  private:
    double matchTime(MatchTable& t);
    void leaveOnTime(MatchTable& t);
    void joinOnTime(MatchTable& t);
    void statsLine(MatchTable& t);
    void forge(MatchTable& t);
    bool finalCheck(MatchTable& t, bool lastChance);
    void probeLines(MatchTable& t);

    std::unique_ptr<MatchScript> inner_;
    BotRun run_;
    std::size_t innerLines_ = 0;
    bool clockStarted_ = false;
    double startTable_ = 0;
    std::vector<bool> left_, joined_;
    struct PendingMaster {
        std::string who;
        double since = 0;
    };
    std::vector<PendingMaster> announce_;
    double nextStats_ = 30.0;
    double statsDue_ = -1;
    bool forgedSent_ = false, forgedReported_ = false;
    double forgedAt_ = 0;
    std::vector<int> droppedBefore_;
    double doneAt_ = -1;
    bool checked_ = false;
    bool ok_ = true;
    std::string verdict_;
};

}  // namespace sim::match
