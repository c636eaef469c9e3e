// What a player of this World saw of progression, in order: every notice as shown (streak
// notices, unlocks, friendly and enemy announcements, level-ups, dropped events) and the
// counters korvo-sim's summary prints. One probe per World; bounded.
#pragma once

#include <string>
#include <vector>

namespace engine {
class World;
}

struct ProgressionNotice {
    double time = 0;  // game seconds
    std::string text;
};

class ProgressionProbe {
  public:
    static constexpr std::size_t kMaxNotices = 2000;

    static ProgressionProbe& Of(engine::World& world);
    static ProgressionProbe& Current();

    void Notice(std::string text);
    const std::vector<ProgressionNotice>& notices() const { return notices_; }
    // True when some notice contains `fragment`.
    bool saw(std::string_view fragment) const;
    int count(std::string_view fragment) const;

    int bestStreak = 0;
    int abilitiesUsed = 0;
    int helicopterHits = 0;
    int droppedEvents = 0;
    int missilesDropped = 0;

  private:
    std::vector<ProgressionNotice> notices_;
};
