// The account's own data over HTTP: statistics after a match, play time, coins, shop
// purchases, coin-pack receipts, saved values and the ranking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/store/receipt.h"
#include "tests/backend/test_server.h"

namespace backend::testing {
namespace {

// Runs the account scripts of a fresh backend over HTTP, with each storage engine in turn, and
// checks both the answer text and what was stored. SetUp registers and signs in Alice; her token
// and id then go into the forms that send() builds. Stored state is read back through record(),
// which signs in again, so a refused request can be shown to have changed nothing. Expected sums
// start from the 1000 coins of a new account. Time passes by adding to the server's clock, so
// budgets refill without waiting.
class AccountData : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        server = std::make_unique<TestServer>(GetParam());
        token = server->newPlayer("Alice");
        // newPlayer returns just the token, so a further sign-in is needed to read the id out of
        // the record.
        Answer a;
        server->signIn("Alice", "secret1", &a);
        id = TestServer::keyLines(a.body)["id"];
    }

    // A name form as the client sends it: "name", its hash and the operation fields.
    Answer send(const std::string& script, Fields fields) {
        // emplace keeps a key that is already there, so a test can pass its own name, such as
        // Bobby, in place of the default. The name has to be settled before the next line, because
        // the hash is taken over whichever name the form ends up with.
        fields.emplace("name", "Alice");
        fields.emplace("hash", server->hash(fields["name"]));
        fields.emplace("id", id);
        fields.emplace("sid", "9");
        return server->post(script, fields, token);
    }

    // The new sign-in leaves the fixture's token in use: tests go on sending with it after calling
    // this.
    std::map<std::string, std::string> record() {
        Answer a;
        server->signIn("Alice", "secret1", &a);
        return TestServer::keyLines(a.body);
    }

    std::unique_ptr<TestServer> server;
    std::string token;
    std::string id;
};

TEST_P(AccountData, MatchStatisticsGrowWithinTheBoundsOfOneMatch) {
    EXPECT_EQ(
        send("kx_DataBase", {{"typ", "1"}, {"key", "kills|deaths|score"}, {"values", "12|3|1500"}})
            .body,
        "success");
    auto r = record();
    EXPECT_EQ(r["kills"], "12");
    EXPECT_EQ(r["deaths"], "3");
    EXPECT_EQ(r["score"], "1500");
    // Why each is refused: 5 is below the 12 already stored, as values are new totals and not
    // increments; 100000 is too large a step for one match; abc is no number; coins cannot be set
    // by this operation; the last names two keys but gives one value.
    struct Case {
        const char* key;
        const char* values;
    } refused[] = {{"kills", "5"},
                   {"kills", "100000"},
                   {"score", "abc"},
                   {"coins", "99999"},
                   {"kills|deaths", "13"}};
    for (const auto& c : refused) {
        EXPECT_NE(send("kx_DataBase", {{"typ", "1"}, {"key", c.key}, {"values", c.values}}).body,
                  "success")
            << c.key;
    }
    r = record();
    EXPECT_EQ(r["kills"], "12");
    EXPECT_EQ(r["coins"], "1000");
    // A refused field leaves the others of the same request unwritten.
    send("kx_DataBase", {{"typ", "1"}, {"key", "kills|deaths"}, {"values", "20|-1"}});
    EXPECT_EQ(record()["kills"], "12");

    // Play time is an increment, unlike the totals above, and an increment of zero is refused.
    EXPECT_EQ(send("kx_DataBase", {{"typ", "3"}, {"values", "95"}}).body, "success");
    EXPECT_NE(send("kx_DataBase", {{"typ", "3"}, {"values", "0"}}).body, "success");
    EXPECT_EQ(record()["playtime"], "95");
}

TEST_P(AccountData, CoinsFromMatchesAreBoundedAndOwnDeductionsChargeNothing) {
    // Key 1 adds: 1000 + 250 gives the 1250 in the answer. Key 2 with 200 also answers
    // success1250, so a player's own deduction is acknowledged with the balance untouched.
    EXPECT_EQ(send("kx_DataBase", {{"typ", "6"}, {"values", "250"}, {"key", "1"}}).body,
              "success1250");
    EXPECT_EQ(send("kx_DataBase", {{"typ", "6"}, {"values", "1000000"}, {"key", "1"}}).body,
              "Coin amount out of range.");
    EXPECT_EQ(send("kx_DataBase", {{"typ", "6"}, {"values", "200"}, {"key", "2"}}).body,
              "success1250");
    // rfind from position 0 is a prefix test: it gives 0 only when the body starts with success.
    EXPECT_NE(send("kx_DataBase", {{"typ", "6"}, {"values", "-5"}, {"key", "1"}})
                  .body.rfind("success", 0),
              0u);
    // Another player's coins are staff business.
    server->registerUser("Bobby", "BobbyNick", "secret1");
    // send() hashes Bobby's name, so the hash is right and the refusal comes from Alice's role.
    // Once she is staff, the same form turns his 1000 coins into 1100.
    Fields other = {{"typ", "6"}, {"values", "100"}, {"key", "1"}, {"name", "Bobby"}};
    EXPECT_EQ(send("kx_DataBase", other).body, "Only staff can change another account's coins.");
    server->makeStaff("Alice", 2);
    EXPECT_EQ(send("kx_DataBase", other).body, "success1100");
    // 5000 is more than Bobby's 1100, so a deduction by staff is checked against the balance,
    // unlike the player's own one above.
    other["key"] = "2";
    other["values"] = "5000";
    EXPECT_EQ(send("kx_DataBase", other).body, "Not enough coins.");
}

TEST_P(AccountData, RepeatedAdditionsMeetTheirBudgetsOverTime) {
    const BackendSettings& rules = server->backend().settings();
    auto add = [&](const char* typ, Fields f) {
        f.emplace("typ", typ);
        return send("kx_DataBase", f).body;
    };
    // Fifty requests of a day's coins at once: the first takes the day's budget.
    const std::string most = std::to_string(rules.maxCoinsPerRequest);
    // One grant has to raise the balance by exactly maxCoinsPerDay, so this test holds only while
    // maxCoinsPerRequest equals it. With a request limit of half the day's budget, two requests
    // would be granted.
    int granted = 0;
    for (int i = 0; i < 50; ++i)
        granted += add("6", {{"values", most}, {"key", "1"}}).rfind("success", 0) == 0;
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(record()["coins"], std::to_string(1000 + rules.maxCoinsPerDay));
    // Half a day gives back half of it.
    server->clock() += 12 * 3600;
    const std::string half = std::to_string(rules.maxCoinsPerDay / 2);
    EXPECT_EQ(add("6", {{"values", half}, {"key", "1"}}),
              "success" + std::to_string(1000 + rules.maxCoinsPerDay + rules.maxCoinsPerDay / 2));
    // The refill was spent to the last coin, so even one more is refused. This refusal counts in
    // the metrics below.
    EXPECT_EQ(add("6", {{"values", "1"}, {"key", "1"}}), "Coin amount out of range.");

    // A match's worth of kills per match length, whatever the requests.
    const std::int64_t match = rules.maxKillsPerRequest;
    // The values are totals, so from 0 the first request uses the whole allowance and one more
    // kill is refused. Half a match later half the allowance is back: if the limit were 100, a
    // total of 150 would pass and 151 would not.
    EXPECT_EQ(add("1", {{"key", "kills"}, {"values", std::to_string(match)}}), "success");
    EXPECT_EQ(add("1", {{"key", "kills"}, {"values", std::to_string(match + 1)}}),
              "Value out of range.");
    server->clock() += rules.matchSeconds / 2;
    EXPECT_EQ(add("1", {{"key", "kills"}, {"values", std::to_string(match + match / 2)}}),
              "success");
    EXPECT_EQ(add("1", {{"key", "kills"}, {"values", std::to_string(match + match / 2 + 1)}}),
              "Value out of range.");
    // A request over one budget is refused whole: the other fields stay as they were.
    EXPECT_EQ(add("1", {{"key", "deaths|kills"},
                        {"values", "1|" + std::to_string(match + match / 2 + 1)}}),
              "Value out of range.");
    // Deaths stood first in the refused request, so a 0 here shows that no field is kept before
    // all of them have passed.
    EXPECT_EQ(record()["deaths"], "0");
    // Play time no faster than time passes.
    const std::string longest = std::to_string(rules.maxPlayTimePerRequest);
    EXPECT_EQ(add("3", {{"values", longest}}), "success");
    EXPECT_EQ(add("3", {{"values", "60"}}), "Play time out of range.");
    server->clock() += 60;
    EXPECT_EQ(add("3", {{"values", "60"}}), "success");

    // Refused requests are counted: for coins 49 from the loop plus the single coin, for kills the
    // three totals over the allowance, for play time the early 60. Adding a refused request above
    // changes these numbers.
    const std::string metrics = server->backend().metrics().render();
    for (const char* line : {"korvo_backend_budget_refusals_total{budget=\"coins\"} 50",
                             "korvo_backend_budget_refusals_total{budget=\"kills\"} 3",
                             "korvo_backend_budget_refusals_total{budget=\"playtime\"} 1"})
        EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;

    // Staff are not bound.
    server->makeStaff("Alice", static_cast<int>(Role::Moderator));
    EXPECT_EQ(add("6", {{"values", most}, {"key", "1"}}).rfind("success", 0), 0u);
}

TEST_P(AccountData, PurchasesUseTheServersPricesAndChargeOnce) {
    // Weapon 1 costs 500 whatever the form says.
    EXPECT_EQ(send("kx_Shop", {{"coins", "1"}, {"line", "0,1-"}}).body, "done");
    EXPECT_EQ(record()["coins"], "500");
    EXPECT_EQ(send("kx_Shop", {{"coins", "500"}, {"line", "0,1-"}}).body, "Item already owned.");
    // A line may repeat owned items, and only new ones are charged. Here 0,1 is owned and 2,1
    // costs 300, so 500 falls to 200; the next line adds 0,2 at 800 and cannot be paid.
    EXPECT_EQ(send("kx_Shop", {{"coins", "300"}, {"line", "0,1-2,1-"}}).body, "done");
    EXPECT_EQ(send("kx_Shop", {{"coins", "800"}, {"line", "0,1-2,1-0,2-"}}).body,
              "Not enough coins.");
    EXPECT_EQ(send("kx_Shop", {{"coins", "1"}, {"line", "0,1-2,1-0,9-"}}).body, "Unknown item.");
    EXPECT_EQ(send("kx_Shop", {{"coins", "1"}, {"line", "0,x-"}}).body, "Malformed purchase line.");
    auto r = record();
    EXPECT_EQ(r["coins"], "200");
    EXPECT_EQ(r["purchases"], "0,1-2,1-");
}

TEST_P(AccountData, TwoConcurrentPurchasesWithCoinsForOneOnlyOneSucceeds) {
    // 1000 coins: weapon 2 (800) and weapon 1 (500) cannot both be paid.
    for (int round = 0; round < 3; ++round) {
        // Each thread builds its own form and only reads the fixture's token and id. The count is
        // atomic because both threads add to it.
        std::atomic<int> done{0};
        std::thread a([&] { done += send("kx_Shop", {{"line", "0,2-"}}).body == "done"; });
        std::thread b([&] { done += send("kx_Shop", {{"line", "0,1-"}}).body == "done"; });
        a.join();
        b.join();
        EXPECT_EQ(done.load(), 1);
        auto r = record();
        // 200 is left if weapon 2 was bought, 500 if weapon 1 was. Either may win the race, but
        // any other balance means a purchase was charged wrongly.
        EXPECT_TRUE(r["coins"] == "200" || r["coins"] == "500") << r["coins"];
        // Back to the start for the next round.
        server->backend().storage().write([&](SqlTransaction& tx) {
            // Without this the winner's weapon would be answered as already owned in the next
            // round.
            tx.run("DELETE FROM purchases");
            tx.run("UPDATE accounts SET coins = 1000");
            return true;
        });
    }
}

TEST_P(AccountData, CoinPacksAreCreditedOnceForAReceiptTheStoreSigned) {
    auto purchase = [&](const std::string& product, const std::string& receipt) {
        return send("kx_DataBase",
                    {{"typ", "7"},
                     {"data", "{\"productID\":\"" + product + "\",\"coins\":99999,\"receipt\":\"" +
                                  receipt + "\"}"}})
            .body;
    };
    std::string receipt =
        store::signReceipt({"coins.small", "tx-1", 1700000000}, server->storeKeys.secretKey);
    // The pack is worth 1000 coins whatever the 99999 in the record says, so 1000 becomes 2000.
    // The repeated receipt gets the same answer, not an error, so a client can send it again after
    // losing the first answer.
    EXPECT_EQ(purchase("coins.small", receipt), "success2000");
    EXPECT_EQ(purchase("coins.small", receipt), "success2000");  // no second credit
    // A new transaction id, so that the refusal is due to the wrong key and not to tx-1 having
    // been credited.
    std::string forged = store::signReceipt({"coins.small", "tx-2", 1700000000},
                                            identity::KeyPair::generate().secretKey);
    EXPECT_EQ(purchase("coins.small", forged), "Receipt refused: forged");
    // The signature is good but covers coins.small: the product asked for must be the one in the
    // receipt.
    EXPECT_EQ(purchase("coins.big", receipt), "Receipt refused: another product.");
    EXPECT_EQ(purchase("coins.small", "garbage"), "Receipt refused: malformed");
    EXPECT_EQ(send("kx_DataBase", {{"typ", "7"}, {"data", "{not json"}}).body,
              "Malformed purchase record.");
    EXPECT_EQ(record()["coins"], "2000");
}

TEST_P(AccountData, SavedValuesComeBackWithTheRecord) {
    server->newPlayer("Bobby");
    EXPECT_EQ(
        send("kx_DataBase", {{"typ", "8"}, {"key", "friends"}, {"data", "BobbyNick/Carol"}}).body,
        "success");
    EXPECT_EQ(send("kx_DataBase",
                   {{"typ", "8"}, {"key", "meta"}, {"data", R"({"rawData":{"ClassKit":2}})"}})
                  .body,
              "success");
    EXPECT_EQ(send("kx_DataBase", {{"typ", "8"}, {"key", "loadout"}, {"data", "1&2&3&4"}}).body,
              "success");
    EXPECT_NE(send("kx_DataBase", {{"typ", "8"}, {"key", "coins"}, {"data", "99999"}}).body,
              "success");
    // The record goes out as lines of key and value, so a line break inside a value would read as
    // a further line, here one named session.
    EXPECT_NE(
        send("kx_DataBase", {{"typ", "8"}, {"key", "friends"}, {"data", "a\nsession|x"}}).body,
        "success");
    // meta has to parse as JSON, and this array is never closed.
    EXPECT_NE(send("kx_DataBase", {{"typ", "8"}, {"key", "meta"}, {"data", "[1"}}).body, "success");
    auto r = record();
    EXPECT_EQ(r["friends"], "BobbyNick/Carol");
    EXPECT_EQ(r["meta"], R"({"rawData":{"ClassKit":2}})");
    EXPECT_EQ(r["loadout"], "1&2&3&4");
    EXPECT_EQ(r["coins"], "1000");

    // Operation 4 asks whether a value is taken. bobby finds Bobby, so letter case does not count;
    // a free name gives 409, and a column outside the permitted ones is refused by name.
    EXPECT_EQ(send("kx_DataBase", {{"typ", "4"}, {"key", "name"}, {"values", "bobby"}}).body,
              "success");
    EXPECT_EQ(send("kx_DataBase", {{"typ", "4"}, {"key", "name"}, {"values", "Nobody"}}).status,
              409);
    EXPECT_EQ(send("kx_DataBase", {{"typ", "4"}, {"key", "password_hash"}, {"values", "x"}}).body,
              "Unknown field.");
}

TEST_P(AccountData, OperationsActOnTheSessionsOwnAccount) {
    server->registerUser("Bobby", "BobbyNick", "secret1");
    Fields f = {{"typ", "1"}, {"key", "kills"}, {"values", "10"}, {"name", "Bobby"}};
    // The hash matches Bobby's name, so what refuses the form is that the token belongs to Alice.
    EXPECT_EQ(send("kx_DataBase", f).body, "8");
    EXPECT_EQ(send("kx_Shop", {{"name", "Bobby"}, {"line", "0,1-"}}).body, "8");
}

TEST_P(AccountData, RankingListsTheBestPlayersInOrder) {
    server->backend().storage().write([&](SqlTransaction& tx) {
        tx.run("DELETE FROM accounts");
        return true;
    });
    EXPECT_EQ(server->post("kx_Ranking", {{"top", "100"}}, token).status,
              401);  // its session went with it
    // The id still belongs to the deleted account, so send() must not be used from here on; the
    // ranking form needs just the token.
    token = server->newPlayer("Alice");
    server->newPlayer("Bobby");
    server->newPlayer("Carol");
    server->backend().storage().write([&](SqlTransaction& tx) {
        tx.run("UPDATE accounts SET score = 50, kills = 5, deaths = 1 WHERE login = 'Bobby'");
        tx.run("UPDATE accounts SET score = 70, status = 1 WHERE login = 'Carol'");
        return true;
    });
    // Carol's 70 comes before Bobby's 50, and Alice, who has no score, is cut off by the top of 2.
    // After the two name columns come kills, deaths, score and status, as set above.
    auto a = server->post("kx_Ranking", {{"top", "2"}}, token);
    // Nicknames only: a login name is what a sign-in (and its limit) aims at.
    EXPECT_EQ(a.body, "CarolNick|CarolNick|0|0|70|1\nBobbyNick|BobbyNick|5|1|50|0\n");
    EXPECT_EQ(server->post("kx_Ranking", {{"top", "x"}}, token).body, "Malformed top.");
}

TEST_P(AccountData, AnEmptyRankingAnswers009) {
    // Accounts that are not active yet are not ranked.
    server->backend().storage().write([&](SqlTransaction& tx) {
        // Alice's session outlives this change, so the request gets the empty-ranking answer and
        // not a 401.
        tx.run("UPDATE accounts SET active = 0");
        return true;
    });
    EXPECT_EQ(server->post("kx_Ranking", {{"top", "100"}}, token).body, "009");
}

// The generator puts the engine into the test's name, so a failure tells which storage it came
// from.
INSTANTIATE_TEST_SUITE_P(Engines, AccountData,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) {
                             return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
}  // namespace backend::testing
