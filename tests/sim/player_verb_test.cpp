// korvo-sim player: every scenario plays to an all-agree verdict, and a scenario it does not
// know is a usage error.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"

namespace {

using testsupport::builtProgram;
using testsupport::ChildProcess;

// The parameter is the scenario name, passed to the program unchanged.
class PlayerVerb : public testing::TestWithParam<const char*> {};

TEST_P(PlayerVerb, EveryClientAgrees) {
    const auto r = ChildProcess::run(builtProgram("apps/korvo-sim"),
                                     {"player", "--scenario", GetParam(), "--clients", "4"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The agreeing verdict must be there and no disagreement may be printed anywhere, so a
    // mismatch reported earlier in the run fails the test even if the verdict reads well.
    EXPECT_NE(r.out.find("verdict: all 4 clients agree"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("DISAGREEMENT"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PlayerVerb,
                         testing::Values("duel", "trade", "latejoin", "fall", "pickup", "forged"));

TEST(PlayerVerbOptions, AnUnknownScenarioIsAUsageError) {
    const auto r =
        ChildProcess::run(builtProgram("apps/korvo-sim"), {"player", "--scenario", "picnic"});
    // Status 2 marks a usage error, and the message goes to standard error and repeats the unknown
    // name.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no scenario 'picnic'"), std::string::npos) << r.err;
}

}  // namespace
