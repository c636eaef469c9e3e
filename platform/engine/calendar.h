// The date and time of one world. A world on the wall clock (the game, the servers) reads
// the system's calendar; a world on the simulated clock (korvo-sim, tests) has a simulated
// calendar that starts at WorldOptions::calendarStartUnixMs and moves only with the
// world's own unscaled time (and advance()), so that "blocked for 300 s", ban dates and
// ticket expiry come about by stepping the world, never by waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace engine {

class World;

class Calendar {
  public:
    explicit Calendar(World& world);

    // The calendar of the world being stepped or entered; nullptr outside every world.
    static Calendar* Current();
    // Current()'s time, or the system's outside a world.
    static std::chrono::system_clock::time_point NowOrSystem();

    bool simulated() const;
    std::int64_t unixMs() const;
    std::int64_t unixSeconds() const;
    std::chrono::system_clock::time_point now() const;
    // Milliseconds that never go back: the steady clock on the wall clock, else the
    // simulated calendar's milliseconds (for keep-alive timing of the world's clients).
    std::uint64_t monotonicMs() const;

    // Moves a simulated calendar forward without stepping (a day for a ban to run out).
    // A wall calendar cannot be moved: misuse, asserted.
    void advance(std::chrono::milliseconds by);

    // The same readings as functions, for services that take a clock (the store, the
    // in-process servers' ticket expiry, the chat and voice clients). They read this
    // world's calendar and must not outlive the world.
    std::function<std::int64_t()> unixMsSource() const;
    std::function<std::int64_t()> unixSecondsSource() const;
    std::function<std::uint64_t()> monotonicMsSource() const;

  private:
    World& world_;
    std::int64_t advancedMs_ = 0;
};

}  // namespace engine
