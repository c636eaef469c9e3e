// The match probe: what happened in this world's match (spawns, match states, round ends,
// winners, summaries), each with its game time and the room's server time. Read by
// korvo-sim and tests to compare what several clients saw; the event hub has no room-wide
// spawn signal, so the match records these itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace match {

enum class ProbeKind : std::uint8_t {
    Spawn,       // the local player spawned; actor = nick name, text = team
    MatchState,  // the match state changed; text = state name
    Clock,       // the clock text changed; text = the text shown
    RoundEnd,    // the round ended; value = 1 when the match is over
    Winner,      // the round-finish panel's winner; text = the name shown
    Score,       // the team scores changed; text = "Team1 N : M Team2"
    Feed,        // a kill feed row was shown; text = the row as read
    Summary,     // the match summary was shown; text = its line
    Vote,        // the kick vote changed; text = what the vote window shows
    Left,        // the local client left the match; text = why
};

struct ProbeEvent {
    ProbeKind kind = ProbeKind::Spawn;
    double gameTime = 0;                      // this world's game time
    std::optional<std::uint32_t> serverTime;  // the room's clock, when in a room
    std::string actor;
    std::string text;
    int value = 0;
};

class MatchProbe {
  public:
    // The current world's probe.
    static MatchProbe& Current();

    // What is shown often (the clock text as it changes, kill feed rows) is recorded only
    // when asked (korvo-sim, tests), so a plain client does not pay for it.
    bool recordsDisplays = false;

    void Record(ProbeKind kind, std::string actor, std::string text, int value = 0);
    const std::vector<ProbeEvent>& events() const { return events_; }
    // The last event of that kind, or none.
    const ProbeEvent* last(ProbeKind kind) const;
    std::size_t count(ProbeKind kind) const;
    void clear() { events_.clear(); }

  private:
    std::vector<ProbeEvent> events_;
};

}  // namespace match
