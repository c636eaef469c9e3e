// korvo-sim's longer runs, apart from the command-line tests so each program stays short:
// the whole way of a match (sign-in on a backend started for the run, a private room made
// through the lobby's form and joined with its password, the waiting room, the match on
// autopilots with bots, the summaries and the saved statistics read back), and the balance
// lab's tables for different numbers of workers.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using testsupport::builtProgram;
using testsupport::ChildProcess;
using testsupport::RunResult;

// A whole match is about a minute of one core: room to spare on a loaded machine.
RunResult sim(const std::vector<std::string>& args) {
    return ChildProcess::run(builtProgram("apps/korvo-sim"), args, {}, std::chrono::seconds(240));
}

// Two players and fourteen bots, TDM on the Yard to 50 kills: every step a person takes, and
// the checks of the verdict (feed, boards, scores, winner, bots, saved figures), strict.
TEST(SimMatchWholeWay, APrivateRoomFromSignInToSavedStatistics) {
    const RunResult r = sim(
        {"match", "--clients", "2", "--seed", "3", "--password", "s3cret", "--strict", "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* line :
         {"[login] 2 clients signed in (2 accounts created)\n", "[lobby] Ann create \"Room ",
          "\" TDM Yard 16 Players 10 Minute 50 Kills 100 ms private bots\n",
          "[lobby] Bob joined; Team1 1 : 1 Team2; START (2/2)\n",
          "one match, 2 clients + 14 bots\n", "\nscoreboard ", "\nsummary Ann: KILLS ",
          "\nsaved   Ann: kills 0->", "\nsaved   Bob: kills 0->",
          "verdict: all 2 clients agree (feed ", "scoreboard, team scores, winner, bot stats"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // Neither the generated password nor the backend's address reaches stdout.
    EXPECT_EQ(r.out.find("127.0.0.1"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
}

// The balance lab: both tables, with every weapon's row adding up to the kills, and the
// same tables whichever number of workers played the matches.
TEST(SimBalance, TheTablesAreTheSameForAnyNumberOfJobs) {
    const std::vector<std::string> args = {"balance", "--matches", "20",     "--size", "4",
                                           "--time",  "15",        "--seed", "5"};
    std::vector<std::string> one = args, four = args;
    one.insert(one.end(), {"--jobs", "1"});
    four.insert(four.end(), {"--jobs", "4"});
    const RunResult a = sim(one);
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    for (const char* line :
         {"20 matches, seeds 5 to 24, size 4, time 15 s\n", "\nper weapon (",
          "weapon              kills  share  head%", "Assault Rifle",
          "\nper mode\nmode  matches  length", "\nTDM ", "\nFFA ", "\nGR  ", "20/20 matches"})
        EXPECT_NE((a.out + a.err).find(line), std::string::npos) << line << a.out << a.err;
    // The shares of the kills add up to the whole.
    double share = 0;
    std::istringstream rows(a.out.substr(a.out.find("kpm held\n") + 9));
    for (std::string row; std::getline(rows, row) && !row.empty();) {
        const std::size_t pct = row.find('%');
        ASSERT_NE(pct, std::string::npos) << row;
        share += std::stod(row.substr(row.rfind(' ', pct) + 1));
    }
    EXPECT_NEAR(share, 100.0, 0.5) << a.out;
    const RunResult b = sim(four);
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(b.out, a.out);
}

}  // namespace
