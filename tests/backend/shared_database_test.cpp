// Two backends behind one load balancer, serving one PostgreSQL database: what one of them
// decides about a player (sessions, sign-in limits, budgets) holds on the other.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/backend/raw_http.h"
#include "tests/backend/test_server.h"

namespace backend::testing {
namespace {

TEST(SharedDatabase, SessionsSignInLimitsAndBudgetsHoldAcrossBackends) {
    const auto tune = [](BackendSettings& b) { b.maxAccountAttempts = 6; };
    TestServer first(Engine::PostgreSQL, tune);
    TestServer second(Engine::SharedPostgreSQL, tune);

    // A session made through one backend works on the other.
    const std::string token = first.newPlayer("ann");
    ASSERT_FALSE(token.empty());
    const Answer exists = second.post("kx_DataBase",
                                      {{"name", "ann"},
                                       {"hash", second.hash("ann")},
                                       {"typ", "4"},
                                       {"key", "name"},
                                       {"values", "ann"}},
                                      token);
    EXPECT_EQ(exists.status, 200);
    EXPECT_EQ(exists.body, "success");

    // Wrong passwords through one backend block the account on the other, even for the
    // right password.
    second.newPlayer("bob", "right-pass");
    const int limit = first.backend().settings().maxLoginAttempts;
    for (int i = 0; i < limit; ++i) EXPECT_EQ(first.signIn("bob", "wrong-pass"), "");
    Answer answer;
    EXPECT_EQ(second.signIn("bob", "right-pass", &answer), "");
    EXPECT_NE(answer.body.find("Too many failed sign-ins, try again in"), std::string::npos)
        << answer.body;

    // Guesses from several addresses through both backends add up to the limit across
    // addresses.
    first.newPlayer("carl", "right-pass");
    auto guess = [](TestServer& s, const std::string& address, const std::string& password) {
        return postFrom(address, s.port(), "kx_Login",
                        {{"name", "carl"}, {"password", password}, {"appAuth", "veyra"}});
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(guess(first, "127.0.0.50", "wrong").status, 401);
        EXPECT_EQ(guess(second, "127.0.0.51", "wrong").status, 401);
    }
    EXPECT_NE(guess(first, "127.0.0.52", "right-pass").body.find("Too many failed sign-ins"),
              std::string::npos);
    EXPECT_NE(guess(second, "127.0.0.52", "right-pass").body.find("Too many failed sign-ins"),
              std::string::npos);

    // Coin additions sent at once through both backends share one budget: a day's coins
    // are granted once, whichever backend answers.
    const std::string dora = first.newPlayer("dora");
    const std::string most = std::to_string(first.backend().settings().maxCoinsPerDay);
    std::atomic<int> granted{0};
    std::vector<std::thread> players;
    for (int i = 0; i < 16; ++i) {
        players.emplace_back([&, i] {
            TestServer& via = i % 2 ? first : second;
            const Answer a = via.post("kx_DataBase",
                                      {{"name", "dora"},
                                       {"hash", via.hash("dora")},
                                       {"typ", "6"},
                                       {"key", "1"},
                                       {"values", most}},
                                      dora);
            granted += a.body.rfind("success", 0) == 0;
        });
    }
    for (auto& t : players) t.join();
    EXPECT_EQ(granted, 1);

    // A sign-out through the other backend ends the session everywhere.
    const Answer out = second.post("kx_Login", {{"signout", "1"}}, token);
    EXPECT_EQ(out.body, "done");
    EXPECT_EQ(first
                  .post("kx_DataBase",
                        {{"name", "ann"},
                         {"hash", first.hash("ann")},
                         {"typ", "4"},
                         {"key", "name"},
                         {"values", "ann"}},
                        token)
                  .status,
              401);
}

}  // namespace
}  // namespace backend::testing
