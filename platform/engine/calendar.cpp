// The per-world calendar: the system's, or a simulated one driven by the world's time.
#include "platform/engine/calendar.h"

#include <cassert>
#include <cmath>

#include "platform/engine/world.h"

namespace engine {
namespace {

// Gives a world its date and time, from the system clocks or from a simulated calendar, with
// simulated() deciding on each reading. unixMs() is the base that unixSeconds(), now() and the
// simulated monotonicMs() build on, so an advance() shows in all of them.
std::int64_t systemUnixMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Calendar::Calendar(World& world) : world_(world) {}

Calendar* Calendar::Current() {
    World* w = World::current();
    return w ? &w->service<Calendar>() : nullptr;
}

std::chrono::system_clock::time_point Calendar::NowOrSystem() {
    if (Calendar* c = Current()) return c->now();
    return std::chrono::system_clock::now();
}

bool Calendar::simulated() const { return !world_.options().realClock; }

std::int64_t Calendar::unixMs() const {
    if (!simulated()) return systemUnixMs();
    // Whole milliseconds, rounded down: 1.2345 s counts as 1234.
    const double elapsedMs = std::floor(world_.time().unscaledTime * 1000.0);
    return world_.options().calendarStartUnixMs + static_cast<std::int64_t>(elapsedMs) +
           advancedMs_;
}

std::int64_t Calendar::unixSeconds() const {
    const std::int64_t ms = unixMs();
    // Rounds down for times before 1970 too: -1500 ms gives -2, where plain division would give
    // -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

std::chrono::system_clock::time_point Calendar::now() const {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(unixMs()));
}

std::uint64_t Calendar::monotonicMs() const {
    if (!simulated()) {
        using namespace std::chrono;
        // The steady clock has its own starting point, so these values are good for differences,
        // not dates.
        return static_cast<std::uint64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    return static_cast<std::uint64_t>(unixMs());
}

void Calendar::advance(std::chrono::milliseconds by) {
    assert(simulated() && "only a simulated calendar can be moved");
    assert(by.count() >= 0 && "a calendar only moves forward");
    // The conditions are repeated because asserts vanish in NDEBUG builds; there a wall calendar
    // or a negative step is left without effect.
    if (simulated() && by.count() > 0) advancedMs_ += by.count();
}

std::function<std::int64_t()> Calendar::unixMsSource() const {
    // Captures this and reads the calendar on each call, so later advances are seen.
    return [this] { return unixMs(); };
}

std::function<std::int64_t()> Calendar::unixSecondsSource() const {
    return [this] { return unixSeconds(); };
}

std::function<std::uint64_t()> Calendar::monotonicMsSource() const {
    return [this] { return monotonicMs(); };
}

}  // namespace engine
