// The local player's match statistics on their way to the account: kills, deaths and score
// of this round and the play time, saved once per round whichever way out comes first
// (the summary, the menu, a kick, the suicide limit).
#pragma once

namespace match {

class MatchStats {
  public:
    static MatchStats& Current();

    // Saves the local player's counters and play time when signed in, unless this round's
    // are already saved. True when it saved.
    bool SaveOnce();
    bool saved() const { return saved_; }
    // A new round: its statistics are saved again on the way out.
    void NewRound() { saved_ = false; }
    // Starts counting play time when signed in.
    static void StartRecording();

  private:
    bool saved_ = false;
};

}  // namespace match
