// korvo-sim's command line: every verb's options through one parser, errors on stderr with
// exit status 2, the slot machine's seed reaching its spins, and the account smoke test
// against a running korvo-backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using testsupport::builtProgram;
using testsupport::ChildProcess;
using testsupport::RunResult;

testsupport::ChildOptions withSecret(const std::string& secret) {
    testsupport::ChildOptions o;
    o.env = {"KORVO_SECRET_KEY=" + secret};
    return o;
}

// The bound only catches a run that hangs: a whole match on a busy two-core machine takes a
// good part of a minute.
RunResult sim(const std::vector<std::string>& args, testsupport::ChildOptions options = {}) {
    return ChildProcess::run(builtProgram("apps/korvo-sim"), args, std::move(options),
                             std::chrono::minutes(5));
}

struct CliCase {
    std::vector<std::string> args;
    int exitCode;
    std::string inOut;  // expected in standard output
    std::string inErr;  // expected in standard error
};

class SimCli : public testing::TestWithParam<CliCase> {};

TEST_P(SimCli, ExitStatusAndStreams) {
    const CliCase& c = GetParam();
    const RunResult r = sim(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    if (c.exitCode == 2) {
        EXPECT_EQ(r.out, "") << "a usage error printed to stdout";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, SimCli,
    testing::Values(
        CliCase{{"--help"}, 0, "slots", ""}, CliCase{{"--version"}, 0, "korvo-sim ", ""},
        CliCase{{"frob"}, 2, "", "unknown verb 'frob' (verbs: account, "},
        CliCase{{"slots", "--spins", "abc"}, 2, "", "--spins: 'abc' is not a positive"},
        CliCase{{"slots", "--spins", "12x"}, 2, "", "'12x'"},
        CliCase{{"slots", "--spins", "0"}, 2, "", "'0'"},
        CliCase{{"slots", "--seed", "-3"}, 2, "", "--seed: '-3' is not a whole number"},
        CliCase{{"slots", "--play", "99999999999"}, 2, "", "--play"},
        CliCase{{"slots", "--rng", "Dice"}, 2, "", "unknown generator 'Dice'"},
        CliCase{{"slots", "--bogus"}, 2, "", "--bogus"},
        CliCase{{"room", "--server"}, 2, "", "--server"},
        CliCase{{"lobby", "--clients", "1"}, 2, "", "--clients takes 2 to 16"},
        CliCase{{"lobby", "--clients", "x"}, 2, "", "--clients"},
        CliCase{{"chat", "extra"}, 2, "", "extra"},
        CliCase{{"map", "nowhere"}, 2, "", "no map 'nowhere' (maps: Outpost, Yard)"},
        CliCase{{"map", "yARD"}, 0, "map 'Yard'", ""},
        CliCase{{"account", "--backend", "ftp://host/"}, 2, "", "--backend"},
        CliCase{{"social", "--backend", "ftp://host/"}, 2, "", "--backend"},
        CliCase{{"social", "--seed", "x"}, 2, "", "--seed"},
        CliCase{{"config", "hash-password"}, 2, "", "give the password on standard input"},
        CliCase{{"match", "--mode", "DM"}, 2, "", "--mode takes TDM, FFA, GR or CTF"},
        CliCase{{"match", "--clients", "17"}, 2, "", "--clients takes 2 to 16"},
        CliCase{{"match", "--mode", "CTF", "--clients", "3"}, 2, "", "waits for 4 players"},
        CliCase{{"match", "--style", "best"}, 2, "", "--style"},
        CliCase{{"match", "--scenario", "dance"}, 2, "", "--scenario"},
        CliCase{{"match", "--bots", "--mode", "CTF", "--clients", "4"}, 2, "", "has no bots"},
        CliCase{{"match", "--clients", "4", "--size", "3"}, 2, "", "holds fewer than 4"},
        CliCase{{"match", "--leave", "9@10"}, 2, "", "--leave takes I@SEC with I from 1 to 4"},
        CliCase{{"match", "--leave", "1-10"}, 2, "", "--leave takes I@SEC"},
        CliCase{{"match", "--late-join", "1@10"}, 2, "", "--late-join takes the last clients"},
        CliCase{{"touch", "--script", "/nowhere/x.touch"}, 2, "", "cannot read the script"},
        CliCase{{"touch", "--seed", "-1"}, 2, "", "--seed"}));

// Every verb, including ones added later, answers --help with its own options.
TEST(SimCliVerbs, EveryVerbHasHelp) {
    const RunResult top = sim({"--help"});
    ASSERT_EQ(top.exitCode, 0);
    std::set<std::string> verbs;
    const std::regex verbLine(R"(^  ([a-z][a-z-]*) +\S)");
    std::istringstream lines(top.out.substr(top.out.find("Subcommands:")));
    for (std::string line; std::getline(lines, line);)
        if (std::smatch m; std::regex_search(line, m, verbLine)) verbs.insert(m[1]);
    EXPECT_TRUE(verbs.count("slots") && verbs.count("account") && verbs.count("map"));
    for (const std::string& verb : verbs) {
        const RunResult r = sim({verb, "--help"});
        EXPECT_EQ(r.exitCode, 0) << verb << ": " << r.err;
        EXPECT_NE(r.out.find("Usage: korvo-sim " + verb), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << verb;
    }
}

// The seed reaches the machine's generator: one seed repeats its spins, another differs.
TEST(SimSlots, SeedDecidesThePlayedSpins) {
    auto play = [](const std::string& seed) {
        const RunResult r = sim({"slots", "--play", "4", "--seed", seed});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };
    const std::string first = play("11");
    EXPECT_NE(first.find("spin 4:"), std::string::npos) << first;
    EXPECT_EQ(play("11"), first);
    EXPECT_NE(play("12"), first);
}

// The lobby scenario: the same seed prints the same lines, and they are the ones a player sees.
TEST(SimLobby, SameSeedPrintsTheSameLines) {
    const RunResult first = sim({"lobby", "--clients", "4", "--seed", "5"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    for (const char* line :
         {"[Ann] room list: THERE ARE NOT ROOMS CREATED YET, CREATE ONE TO PLAY.\n",
          " TDM Yard 8 Players 10 Minute 100 Kills 200 ms private\n",
          " | Yard | TDM | 1/8 | 100 Kills | 200 ms | private\n",
          "[Ben] join, password \"x\": Wrong room password\n",
          "[wait] Team1: Ann*, Cid READY | Team2: Ben READY, Dee | 4 PLAYERS (8 MAX)\n",
          "[Ann] START -> loading Yard (4 clients)\n"})
        EXPECT_NE(first.out.find(line), std::string::npos) << line << first.out;
    EXPECT_EQ(sim({"lobby", "--clients", "4", "--seed", "5"}).out, first.out);
}

// The social walk: what each World sees, the same for the same seed.
TEST(SimSocial, EachWorldShowsItsClanFriendsAndChatsAndTheSeedRepeatsIt) {
    const RunResult first = sim({"social", "--seed", "4"});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    for (const char* line :
         {"alice/coins: 0 left after one charge\n", "carol/clan: <b>MEMBERS:</b> 2 / 20\n",
          "carol/clan member: bob [Member] [Expel]\n",
          "carol/clan: forged role change: You can't change your own role.\n",
          "alice/lobby general: bob: says 'hi'.\n", "bob/lobby private: alice: on my way\n",
          "alice/friends: bob [ONLINE] room R1\n", "dave/match: [TEAM] [bob]:push B\n",
          "alice/match: (the team message never reached this client)\n",
          "carol/match: We have a new MasterClient: alice\n"})
        EXPECT_NE(first.out.find(line), std::string::npos) << line << first.out;
    EXPECT_EQ(first.out.find("carol/match: [TEAM]"), std::string::npos) << first.out;
    const RunResult second = sim({"social", "--seed", "4"});
    auto withoutPort = [](std::string out) { return out.substr(out.find('\n')); };
    EXPECT_EQ(withoutPort(second.out), withoutPort(first.out));
}

// A match: what the players saw, counted, and the verdict; the same seed prints the same.
TEST(SimMatch, SameSeedPrintsTheSameMatchAndTheClientsAgree) {
    const RunResult first = sim({"match", "--clients", "4", "--time", "40", "--seed", "3"});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    for (const char* line :
         {"[00:00.0] room \"sim-3\" TDM goal 3 time 00:40 one match, 4 clients\n",
          "] clock 00:33 on 4/4\n", "] round: ", "summary Ann: KILLS ",
          "verdict: all 4 clients agree\n"})
        EXPECT_NE(first.out.find(line), std::string::npos) << line << first.out;
    EXPECT_EQ(sim({"match", "--clients", "4", "--time", "40", "--seed", "3"}).out, first.out);
}

// Forged calls and events from a client that may not send them change nothing anywhere.
TEST(SimMatch, ForgedMessagesAreIgnoredByEveryOtherClient) {
    const RunResult r = sim({"match", "--clients", "3", "--time", "40", "--scenario", "forged"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("forged by Bob: the match state, ignored on 2/2"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("forged by Bob: another player's kill, ignored on 2/2"),
              std::string::npos);
    EXPECT_NE(r.out.find("verdict: all 3 clients agree"), std::string::npos);
}

// Bots fill the free slots: their line every 30 s on every client, the master's leave, a
// late joiner, forged bot calls refused, the bot checks of the verdict; the same each run.
TEST(SimMatch, BotsFillTheRoomAndEveryClientHoldsTheirTables) {
    const std::vector<std::string> args = {
        "match",   "--bots", "--size",      "8",    "--clients",  "4",
        "--time",  "70",     "--goal",      "1000", "--seed",     "3",
        "--leave", "1@50",   "--late-join", "4@20", "--scenario", "forged"};
    const RunResult first = sim(args);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    for (const char* line :
         {"one match, 4 clients + 4 bots, forged\n", "] bots: Team1 BOT ", "  (4/4)\n",
          "] Dan joins the running match\n", "] Ann left; We have a new MasterClient: Bob  (3/3)\n",
          " has joined to ", "forged by Bob: 8 bot calls, all refused on 3/3\n",
          "verdict: all 4 clients agree (bot stats, slots); names unique; empty slots 0\n"})
        EXPECT_NE(first.out.find(line), std::string::npos) << line << first.out;
    EXPECT_EQ(sim(args).out, first.out);
}

// `korvo-sim account --backend URL` walks its players through a running korvo-backend: with
// its outbox it opens the mailed links; the staff tools need a backend it can name staff in.
TEST(SimAccount, WalksThePlayersThroughARunningBackend) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("korvo-sim-smoke-" + std::to_string(getpid()));
    fs::create_directories(dir / "outbox");
    {
        std::ofstream config(dir / "backend.json");
        config << R"({"argon_ops_limit": 1, "argon_mem_limit": 8192, "max_login_attempts": 20,
                      "require_email_verification": true, "outbox_dir": ")"
               << (dir / "outbox").string() << R"("})";
    }
    ChildProcess backend(builtProgram("servers/backend/korvo-backend"),
                         {"--listen", "127.0.0.1:0", "--db", "sqlite:" + (dir / "a.db").string(),
                          "--config", (dir / "backend.json").string(), "--quiet"},
                         withSecret("smoke-secret"));
    const auto listening = backend.waitForLine("listening on");
    ASSERT_TRUE(listening) << "korvo-backend did not start";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*listening, m, std::regex(R"((http://127\.0\.0\.1:\d+))")));

    const RunResult r = sim(
        {"account", "--backend", m[1].str(), "--outbox", (dir / "outbox").string(), "--seed", "3"},
        withSecret("smoke-secret"));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("bob/Login: Welcome <b>Bob</b>"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(left out: staff tools"), std::string::npos) << r.out;

    const RunResult wrongSecret =
        sim({"account", "--backend", m[1].str(), "--seed", "4"}, withSecret("not-it"));
    EXPECT_EQ(wrongSecret.exitCode, 1);
    EXPECT_NE(wrongSecret.err.find("registration should succeed"), std::string::npos)
        << wrongSecret.err;
    backend.stop(SIGTERM);
    fs::remove_all(dir);
}

// The authored example replays frame for frame the same on two runs, and shows the stick,
// the look pad, the fire button, the aim toggle and the assistant's answer changing.
TEST(SimTouch, TheExampleScriptReplaysTheSameTwice) {
    const RunResult first = sim({"touch"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    for (const char* seen :
         {"stick ( 0.00,  0.46)", "look (  30.0,    0.0)", "FireDown yes", "isAim yes",
          "Fire() yes", "kill feed: Carol [Assault Rifle] Dan", "Carol (touch): stick 2.4 s held"})
        EXPECT_NE(first.out.find(seen), std::string::npos) << seen << "\n" << first.out;
    EXPECT_EQ(sim({"touch"}).out, first.out);
}

TEST(SimTouch, ABrokenScriptIsRefusedNamingItsLine) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvo_sim_touch";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* text;
        int exitCode;
        const char* message;
    } cases[] = {
        {"0.0 down 1 10 10\n0.5 wave 1\n", 2, ":2: unknown action 'wave'"},
        {"# only a comment\n", 2, ":0: the script does nothing"},
        {"1.0 up 1\n0.5 up 2\n", 2, ":2: the times go back"},
        {"0.0 down 1 10 nan\n", 2, ":1: down needs a point"},
        {"0.0 down 300 10 10\n", 2, ":1: down needs a finger number from 0 to 99"},
        {"0.0 down 1 @Sprint\n", 1, ":1: the HUD has no control 'Sprint'"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = dir / "broken.touch";
        std::ofstream(file) << c.text;
        const RunResult r = sim({"touch", "--script", file.string()});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.text << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << r.err;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The progression walk: the notices each client saw and the summary; the seed repeats it.
TEST(SimProgression, EachClientsNoticesAndTheSummaryRepeatWithTheSeed) {
    const RunResult first = sim({"progression", "--seed", "2"});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    for (const char* line :
         {"] alice: 3RD KILL\n", "] alice: UNLOCKED SPY PLANE\n", "] bob: ENEMY AUV IN AIR\n",
          "] carol: FRIENDLY AUV IN AIR\n", "] alice: LEVEL UP 3 SERGEANT\n",
          "] dave: dropped event 109 from actor 4 naming actor 1\n",
          "] carol: FRIENDLY AIRSTREAK INCOMING\n", "] bob: ENEMY HELICOPTER SUPPORT IN COMING\n",
          "alice: level "})
        EXPECT_NE(first.out.find(line), std::string::npos) << line << first.out;
    EXPECT_EQ(first.out.find("] bob: LEVEL UP"), std::string::npos) << "a level-up is the killer's";
    EXPECT_EQ(sim({"progression", "--seed", "2"}).out, first.out);
}

// The shop walk: a weapon for coins (locked on the class screen until bought, then equipped
// and saved to the account), a coin pack whose first credit fails and a later one succeeds.
TEST(SimShop, AWeaponForCoinsAndAPackCreditedOnTheSecondTry) {
    const RunResult r = sim({"shop"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* line :
         {"after the weapon: ", "purchase line \"0,", "slot: ", "locked (PRICE: $", "free to equip",
          "\" saved\n", "(korvo.coins.500): failed, balance ",
          "(korvo.coins.1200): credited, balance ", "(korvo.coins.500): credited, balance ",
          "pending at the store: 1 (the first pack, still owed)", "shop demo done\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

}  // namespace
