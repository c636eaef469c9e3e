// korvo-sim's weapons scenario: every client agrees, and a seed gives the same lines twice.
#include "game/weapons_scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The scenario hands its report to a callback line by line. Collecting the lines here in order
// lets the test compare two whole runs, while the scenario's own verdict comes back separately
// through `agreed`.
std::vector<std::string> play(std::uint64_t seed, bool& agreed) {
    std::vector<std::string> lines;
    game::WeaponsScenarioOptions o;
    o.seed = seed;
    o.print = [&](const std::string& line) { lines.push_back(line); };
    agreed = game::RunWeaponsScenario(o);
    return lines;
}

bool has(const std::vector<std::string>& lines, const std::string& fragment) {
    for (const std::string& l : lines)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(WeaponsScenario, EveryClientAgreesAndASeedGivesTheSameLinesTwice) {
    bool agreed = false, again = false;
    const std::vector<std::string> first = play(7, agreed);
    // The second run uses the same seed with its own options and line list, so a difference from
    // the first can only come from the scenario itself.
    const std::vector<std::string> second = play(7, again);
    for (const std::string& l : first) std::printf("%s\n", l.c_str());
    EXPECT_TRUE(agreed);
    EXPECT_TRUE(again);
    EXPECT_EQ(first, second);
    // This one is an ASSERT because back() on an empty vector is undefined: the test has to stop
    // here.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), "verdict: all 4 clients agree; mirrored hits with damage 0");
    EXPECT_TRUE(has(first, "Ann fire Assault Rifle 29/120"));
    // One hit takes 100 - 72 = 28 health.
    EXPECT_TRUE(has(first, "Ben health 100 -> 72 by Ann (Assault Rifle)  (4/4)"));
    EXPECT_TRUE(has(first, "Ann reload Assault Rifle 0/"));
    EXPECT_TRUE(has(first, "Cid grenade: "));
    EXPECT_TRUE(has(first, "feed: "));
}
