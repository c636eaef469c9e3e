// Bans and ban checks, the staff tools under the role rules, support tickets and clans,
// over HTTP on loopback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "servers/backend/rules.h"
#include "tests/backend/test_server.h"

namespace backend::testing {
namespace {

// Posts forms to a running test server and compares statuses and exact answer text, so a changed
// word, separator or field order fails here. Both fixtures own a server and the session tokens of
// their accounts. Their helpers add the request hash and post under whichever token the test
// passes, which lets the same request be tried from several roles. Values that a test must plant
// or look up go straight through the server's storage. Requests build on the state left by earlier
// ones in the same test, so their order matters.
class Staff : public ::testing::Test {
  protected:
    // The tokens are taken before makeStaff runs, so the tests rely on a role given afterwards
    // applying to a session that is already open. Role 1 acts as Admin below and role 2 as
    // Moderator; Alice stays a plain player.
    void SetUp() override {
        admin = s.newPlayer("Boss");
        s.makeStaff("Boss", 1);
        mod = s.newPlayer("Mod");
        s.makeStaff("Mod", 2);
        player = s.newPlayer("Alice");
    }

    // Fills in the hash of the name unless the form brings its own, which lets a test send a
    // deliberately wrong one. The form is taken by value, so the caller's copy stays unchanged.
    Answer admin_(const std::string& token, Fields f) {
        if (!f.count("hash")) f["hash"] = s.hash(f["name"]);
        return s.post("kx_Admin", f, token);
    }
    Answer ban(const std::string& token, const std::string& name,
               const std::string& reason = "cheating") {
        return admin_(token, {{"name", name},
                              {"data", reason},
                              {"ip", "9.9.9.9"},
                              {"author", "Mallory"},
                              {"type", "1"}});
    }
    // Type 3 sets a role, and the wanted role travels as text in the same data field that carries
    // the reason of a ban.
    Answer role(const std::string& token, const std::string& name, int r) {
        return admin_(token, {{"name", name}, {"type", "3"}, {"data", std::to_string(r)}});
    }
    // Reads the id from storage, as the tests cannot know it beforehand. The login must exist,
    // because the lookup result is dereferenced without a check.
    std::string idOf(const std::string& login) {
        std::string id;
        s.backend().storage().read(
            [&](SqlTransaction& tx) { id = std::to_string(accounts::byLogin(tx, login)->id); });
        return id;
    }

    // GoogleTest builds a new fixture object for each test, so each one starts with its own server
    // and no bans, tickets or role changes carry over.
    TestServer s;
    std::string admin, mod, player;
};

// Three refusals are told apart: a signed-in player gets 403, a request without a token gets 401,
// and a moderator whose hash was made for another name gets a message in the body.
TEST_F(Staff, StaffOperationsNeedAStaffSession) {
    EXPECT_EQ(ban(player, "Mod").status, 403);
    EXPECT_EQ(admin_(player, {{"name", "Alice"}, {"type", "4"}}).status, 403);
    EXPECT_EQ(admin_("", {{"name", "Alice"}, {"type", "4"}}).status, 401);
    EXPECT_EQ(admin_(mod, {{"name", "Alice"}, {"type", "4"}, {"hash", s.hash("Bob")}}).body,
              "Request hash doesn't match.");
}

TEST_F(Staff, OnlyAdministratorsRunTheSchemaCreator) {
    EXPECT_EQ(s.post("kx_DatabaseCreator", {}, mod).status, 403);
    EXPECT_EQ(s.post("kx_DatabaseCreator", {}, admin).body, "done");
}

// Fixes the order of the fields, since the reader of this answer goes by position. The playtime is
// stored as 7200 and answered as 120, that is, divided by 60.
TEST_F(Staff, LookupAnswersTheAccountInThePanelsOrder) {
    s.backend().storage().write([&](SqlTransaction& tx) {
        tx.run(
            "UPDATE accounts SET kills = 4, deaths = 2, score = 300, playtime = 7200, coins = 55 "
            "WHERE login = 'Alice'");
        return true;
    });
    auto a = admin_(mod, {{"name", "Alice"}, {"type", "4"}});
    auto expect = "success|Alice|4|2|300|127.0.0.1|0|120|AliceNick|" + idOf("Alice") + "|55|";
    // Compares just the start of the answer, so fields may follow the coins. A shorter body gives
    // a shorter substring and fails the comparison without throwing.
    EXPECT_EQ(a.body.substr(0, expect.size()), expect);
    EXPECT_EQ(admin_(mod, {{"name", "Nobody"}, {"type", "4"}}).body, "User not found.");
}

// The rules are checked by their messages, which also pins down which rule answers first when
// several would refuse the same request.
TEST_F(Staff, RoleRulesHoldOnTheServer) {
    struct Case {
        std::string who, target;
        int role;
        std::string answer;
    } cases[] = {
        {"mod", "Boss", 0, "Only Admins can change an Admin's account."},
        {"mod", "Alice", 2, "Only Admins can rise other Admins or Moderators."},
        {"mod", "Mod", 0, "You can't change your own account here."},
        {"admin", "Boss", 0, "You can't change your own account here."},
        {"admin", "Alice", 3, "Unknown role; bans go through the ban."},
        {"admin", "Alice", 2, "success"},
        {"mod", "Alice", 0, "success"},
    };
    // The cases share one server and run in order. Alice becomes a Moderator in the sixth, so the
    // seventh shows that a Moderator may lower another Moderator, although the second showed that
    // he may not raise a player.
    for (const auto& c : cases) {
        EXPECT_EQ(role(c.who == "mod" ? mod : admin, c.target, c.role).body, c.answer)
            << c.who << " " << c.target;
    }
    EXPECT_EQ(ban(mod, "Boss").body, "Admins can't be banned.");
    // Boss is an Admin and also the caller, so two rules apply. The expected text shows that the
    // check for banning oneself comes before the one that protects Admins.
    EXPECT_EQ(ban(admin, "Boss").body, "You can't ban yourself.");
    // Giving a role that the account already has succeeds, and it leaves Mod a Moderator for the
    // next check.
    EXPECT_EQ(role(admin, "Mod", 2).body, "success");
    // The same order holds for Moderators: the self check answers before the rule that a Moderator
    // needs an Admin to be banned.
    EXPECT_EQ(ban(mod, "Mod").body, "You can't ban yourself.");
}

TEST_F(Staff, ModeratorsCannotBanModeratorsButAdminsCan) {
    std::string other = s.newPlayer("Mod2");
    s.makeStaff("Mod2", 2);
    EXPECT_EQ(ban(mod, "Mod2").body, "You have to be logged as Admin to ban a Moderator.");
    // An Admin may ban Mod2, so the empty reason is the sole cause of this refusal. The success on
    // the next line shows that the refused tries left no ban behind.
    EXPECT_EQ(ban(admin, "Mod2", "").body, "Write an reason to ban this user.");
    EXPECT_EQ(ban(admin, "Mod2").body, "success");
}

// Follows one ban from start to end: the check before it, the session that was open when it came,
// a new sign-in, the public and staff lists, the address check and the lifting.
TEST_F(Staff, BanClosesTheAccountAndTheInPlayCheckAnswers302) {
    Fields check = {{"typ", "3"}, {"name", "Alice"}, {"ip", "1.1.1.1"}};
    EXPECT_EQ(s.post("kx_BanList", check, player).body, "empty");
    // The reason holds both separators of the answer format. Left in, they would shift the fields
    // of the list; the stored text is expected as aimbotx.
    EXPECT_EQ(ban(mod, "Alice", "aim|bot&&x").body, "success");

    // The token from before the ban is used on purpose. The ban check still answers it, with 302
    // in place of "empty", while an ordinary request such as the ranking is refused with 403.
    EXPECT_EQ(s.post("kx_BanList", check, player).status, 302);
    EXPECT_EQ(s.post("kx_Ranking", {{"top", "5"}}, player).status, 403);
    Answer in;
    // signIn returns the token, so an empty string means that no session was given. The answer
    // itself is still 200 and carries status 3, without a room ticket, so a client has to read the
    // body to learn of the ban.
    EXPECT_TRUE(s.signIn("Alice", "secret1", &in).empty());
    EXPECT_EQ(in.status, 200);
    EXPECT_EQ(TestServer::keyLines(in.body)["status"], "3");
    EXPECT_FALSE(TestServer::keyLines(in.body).count("roomticket"));

    // The list keeps the addresses from players; the reason lost its separators.
    EXPECT_EQ(s.post("kx_BanList", {{"typ", "0"}}).body, "result\nAlice|aimbotx||ModNick\n");
    EXPECT_EQ(s.post("kx_BanList", {{"typ", "0"}}, mod).body,
              "result\nAlice|aimbotx|127.0.0.1|ModNick\n");
    // The address check uses the connection's address, whatever the form names.
    auto addr = s.post("kx_BanList", {{"typ", "2"}, {"ip", "8.8.8.8"}});
    EXPECT_EQ(addr.status, 202);
    auto j = nlohmann::json::parse(addr.body);
    EXPECT_EQ(j["name"], "Alice");
    EXPECT_EQ(j["by"], "ModNick");

    // Type 2 lifts the ban. Both effects are checked: the list is empty again and a sign-in yields
    // a token.
    EXPECT_EQ(admin_(mod, {{"name", "Alice"}, {"type", "2"}}).body, "success");
    EXPECT_EQ(s.post("kx_BanList", {{"typ", "0"}}).body, "empty");
    EXPECT_FALSE(s.signIn("Alice", "secret1").empty());
}

TEST_F(Staff, StatisticsResetZeroesTheFourStatisticsAndRunsNothingFromTheForm) {
    s.backend().storage().write([&](SqlTransaction& tx) {
        tx.run(
            "UPDATE accounts SET kills = 4, deaths = 2, score = 300, playtime = 60, coins = 77 "
            "WHERE login = 'Alice'");
        return true;
    });
    std::string id = idOf("Alice");
    // Here the name field carries the account id and not the login, and the helper's hash is made
    // from that id. The extra field holds SQL that would change the coins or drop the table if it
    // were ever run.
    auto a = admin_(
        mod, {{"name", id}, {"type", "5"}, {"unsafe", "coins = 999999; DROP TABLE accounts"}});
    EXPECT_EQ(a.body, "done");
    Answer in;
    s.signIn("Alice", "secret1", &in);
    auto r = TestServer::keyLines(in.body);
    // The values are strings, so this joins them and does not add them up. Four resets to "0" give
    // "0000"; a single 4 left in kills would give "4000".
    EXPECT_EQ(r["kills"] + r["deaths"] + r["score"] + r["playtime"], "0000");
    EXPECT_EQ(r["coins"], "77");
}

// The three accounts come from SetUp and the one ban from the line above. The name "admin" belongs
// to no account here, so this request works without finding one.
TEST_F(Staff, FiguresCountPlayersAndBans) {
    ban(mod, "Alice");
    EXPECT_EQ(admin_(mod, {{"name", "admin"}, {"type", "6"}}).body, "success|3|3|1|0");
}

TEST_F(Staff, TicketsBelongToTheirWriterAndStaffAnswerThem) {
    // emplace keeps a name or hash that the form already has. The name must go in first, because
    // the hash is made from it.
    auto support = [&](const std::string& token, Fields f) {
        f.emplace("name", "whatever");
        f.emplace("hash", s.hash(f["name"]));
        return s.post("kx_Support", f, token);
    };
    EXPECT_EQ(support(player, {{"type", "2"}}).body, "empty");
    // "Hi" has two characters, one below the minimum. The refused ticket is not stored, since the
    // staff list below is expected to hold the later one.
    EXPECT_EQ(support(player, {{"type", "1"}, {"title", "Hi"}, {"content", "too short"}}).body,
              "The title needs 3 to 100 characters.");
    EXPECT_EQ(support(player, {{"type", "1"},
                               {"title", "Lost|coins"},
                               {"content", "My coins && gone\nplease help"}})
                  .body,
              "success");
    EXPECT_EQ(support(player, {{"type", "3"}}).status, 403);
    auto list = support(mod, {{"type", "3"}});
    auto firstBar = list.body.find('|');
    // Stops the test on a list without fields. With an empty body, size() - 12 below would wrap
    // round to a huge position and substr would throw.
    ASSERT_NE(firstBar, std::string::npos) << list.body;
    // "&&Title|Message|Reply|ID|User&&": separators inside the text are gone.
    EXPECT_EQ(list.body.substr(0, 2), "&&");
    // Removing the separators leaves the spaces around them, hence two blanks after "coins". The
    // line break goes as well, which joins "gone" and "please". The closing "||" is the reply
    // field, still empty.
    EXPECT_NE(list.body.find("Lostcoins|My coins  goneplease help||"), std::string::npos)
        << list.body;
    // The tail is 12 characters long: one bar, nine for the nick and two for "&&".
    EXPECT_EQ(list.body.substr(list.body.size() - 12), "|AliceNick&&");
    // The last "||" is the empty reply, so the id starts two characters after it and runs to the
    // next bar. This works because the list holds one unanswered ticket.
    std::string ticketId = list.body.substr(list.body.rfind("||") + 2);
    ticketId = ticketId.substr(0, ticketId.find('|'));

    EXPECT_EQ(support(player, {{"type", "4"}, {"id", ticketId}, {"reply", "no"}}).status, 403);
    EXPECT_EQ(support(mod, {{"type", "4"}, {"id", ticketId}, {"reply", "Refunded | enjoy"}}).body,
              "success");
    EXPECT_EQ(support(player, {{"type", "2"}}).body,
              "reply|My coins  goneplease help|Refunded  enjoy|" + ticketId);
    // An answered ticket leaves the staff list, and the empty list is an empty body here, not the
    // word "empty" that the writer gets for type 2.
    EXPECT_EQ(support(mod, {{"type", "3"}}).body, "");
    // Only the writer closes a ticket.
    EXPECT_EQ(support(mod, {{"type", "5"}, {"id", ticketId}}).body, "Ticket not found.");
    EXPECT_EQ(support(player, {{"type", "5"}, {"id", ticketId}}).body, "success");
    EXPECT_EQ(support(player, {{"type", "2"}}).body, "empty");
}

// Fixture for clans with three players. Leader gets 2000 coins, enough for the price of one clan,
// while the other two keep the balance that a new account starts with.
class Clans : public ::testing::Test {
  protected:
    void SetUp() override {
        leader = s.newPlayer("Leader");
        bob = s.newPlayer("Bobby");
        carol = s.newPlayer("Carol");
        s.backend().storage().write([&](SqlTransaction& tx) {
            tx.run("UPDATE accounts SET coins = 2000 WHERE login = 'Leader'");
            return true;
        });
    }
    // The caller is known by the token alone. A userID in the form is just a claim, which several
    // tests below forge.
    Answer clan(const std::string& token, Fields f) {
        f.emplace("hash", s.hash(""));
        return s.post("kx_Clan", f, token);
    }
    std::string id(const std::string& login) {
        std::string out;
        s.backend().storage().read(
            [&](SqlTransaction& tx) { out = std::to_string(accounts::byLogin(tx, login)->id); });
        return out;
    }
    // Reads the balance as a client would, from the answer to a new sign-in. The tests go on using
    // the token from SetUp afterwards, so this sign-in must not end that session.
    std::string coins(const std::string& login) {
        Answer a;
        s.signIn(login, "secret1", &a);
        return TestServer::keyLines(a.body)["coins"];
    }
    // Founds "Red Team" as Leader and returns the clan id, which follows the five characters of
    // "done|". On a refusal the expectation fails, and what is returned is no usable id.
    std::string create() {
        auto a = clan(leader, {{"type", "3"},
                               {"clanID", "Red Team"},
                               {"desc", "We win."},
                               {"userID", id("Leader")},
                               {"settings", "0,0,"}});
        EXPECT_EQ(a.body.substr(0, 5), "done|") << a.body;
        return a.body.substr(5);
    }

    TestServer s;
    std::string leader, bob, carol;
};

// The price follows from the balances: 2000 before and 500 after make 1500. Bobby's 1000 are too
// few, and the refused try must leave them untouched.
TEST_F(Clans, CreationChargesThePriceInTheSameTransaction) {
    EXPECT_EQ(
        clan(bob, {{"type", "3"}, {"clanID", "Blue"}, {"desc", "x"}, {"settings", "0,0,"}}).body,
        "You don't have enough coins to create a clan.");
    EXPECT_EQ(coins("Bobby"), "1000");
    std::string clanId = create();
    EXPECT_EQ(coins("Leader"), "500");
    // A second clan, or a taken name, charges nothing.
    EXPECT_EQ(
        clan(leader, {{"type", "3"}, {"clanID", "Other"}, {"desc", "x"}, {"settings", "0,0,"}})
            .body,
        "You are in a clan already.");
    EXPECT_EQ(coins("Leader"), "500");
    // A clan starts with its founder as the sole member. Members are written as id-role with a
    // comma after each, and 3 is the leader's role.
    EXPECT_EQ(clan(leader, {{"type", "1"}, {"clanID", clanId}}).body,
              "yes|Red Team|" + today(s.clock()) + "|" + id("Leader") + "-3,||0|0,0,|We win.");
    Answer in;
    s.signIn("Leader", "secret1", &in);
    EXPECT_EQ(TestServer::keyLines(in.body)["clan"], clanId);
}

TEST_F(Clans, JoiningNeedsAnInvitationOrAPublicClan) {
    std::string clanId = create();
    EXPECT_EQ(clan(bob, {{"type", "10"}, {"clanID", clanId}, {"userID", id("Bobby")}}).body,
              "This clan needs an invitation.");
    // Carol is outside the clan, so she cannot invite. Invitations name the player by nick, while
    // join and accept requests carry ids.
    EXPECT_EQ(clan(carol, {{"type", "5"}, {"clanID", clanId}, {"userID", "BobbyNick"}}).body,
              "You are not a member of this clan.");
    EXPECT_EQ(clan(leader, {{"type", "5"}, {"clanID", clanId}, {"userID", "BobbyNick"}}).body,
              "done");
    // Type 15 shows Bobby the invitation that he received, and type 10 then joins through it. The
    // same join was refused above, before the invitation existed.
    EXPECT_EQ(clan(bob, {{"type", "15"}, {"clanID", clanId}}).body, "yes|Red Team,0," + clanId);
    EXPECT_EQ(clan(bob, {{"type", "10"}, {"clanID", clanId}, {"userID", id("Bobby")}}).body,
              "done");

    // A join request is accepted by a member above Member only.
    EXPECT_EQ(clan(carol, {{"type", "12"}, {"clanID", clanId}, {"userID", id("Carol")}}).body,
              "done");
    // Bobby has just joined and holds the lowest role. His refusal must leave the request in
    // place, because the leader lists and accepts it next.
    EXPECT_EQ(clan(bob, {{"type", "7"}, {"clanID", clanId}, {"userID", id("Carol")}}).body,
              "Your clan role can't accept requests.");
    EXPECT_EQ(clan(leader, {{"type", "6"}, {"userID", id("Carol")}}).body,
              "yes|CarolNick," + id("Carol"));
    EXPECT_EQ(
        clan(leader, {{"type", "7"}, {"clanID", clanId}, {"userID", id("Carol")}, {"settings", ""}})
            .body,
        "done");
    EXPECT_EQ(
        clan(leader, {{"type", "2"}, {"clanID", clanId}}).body,
        id("Leader") + "|LeaderNick-" + id("Bobby") + "|BobbyNick-" + id("Carol") + "|CarolNick");
}

// Types 14 and 13 change roles and expel. The roles run from 0 for a Member through 1 for an
// Officer to 3 for the leader, and the steps below build on each other.
TEST_F(Clans, RolesDecideWhoPromotesAndWhoExpels) {
    std::string clanId = create();
    for (auto* t : {&bob, &carol}) {
        std::string nick = t == &bob ? "BobbyNick" : "CarolNick";
        clan(leader, {{"type", "5"}, {"clanID", clanId}, {"userID", nick}});
        // The user id 0 names nobody, yet the join works, as it goes by the session's account.
        clan(*t, {{"type", "10"}, {"clanID", clanId}, {"userID", "0"}});
    }
    std::string L = id("Leader"), B = id("Bobby"), C = id("Carol");
    // Builds the complete role list that a client sends. With b = 1 and c = 0 it gives the leader
    // 3, Bobby 1 and Carol 0; the server has to find the change by comparing it with the stored
    // roles.
    auto list = [&](int b, int c) {
        return L + "-3," + B + "-" + std::to_string(b) + "," + C + "-" + std::to_string(c) + ",";
    };
    EXPECT_EQ(clan(bob, {{"type", "14"}, {"clanID", clanId}, {"settings", list(0, 1)}}).body,
              "Your clan role can't change roles.");
    EXPECT_EQ(clan(leader, {{"type", "14"}, {"clanID", clanId}, {"settings", list(2, 0)}}).body,
              "Your clan role can't make this change.");  // two steps at once
    EXPECT_EQ(clan(leader, {{"type", "14"}, {"clanID", clanId}, {"settings", list(1, 0)}}).body,
              "yes");
    // An Officer expels Members but promotes nobody.
    EXPECT_EQ(clan(bob, {{"type", "14"}, {"clanID", clanId}, {"settings", list(1, 1)}}).body,
              "Your clan role can't make this change.");
    EXPECT_EQ(clan(carol, {{"type", "13"}, {"clanID", clanId}, {"userID", B}, {"desc", "0"}}).body,
              "Your clan role can't expel this member.");
    EXPECT_EQ(clan(leader, {{"type", "13"}, {"clanID", clanId}, {"userID", L}, {"desc", "1"}}).body,
              "The leader can't leave while members remain.");
    EXPECT_EQ(clan(bob, {{"type", "13"}, {"clanID", clanId}, {"userID", C}, {"desc", "0"}}).body,
              "yes");
    // Bobby names himself, so the request that expels others also serves to leave. Unlike the
    // leader, he may go while members remain.
    EXPECT_EQ(clan(bob, {{"type", "13"}, {"clanID", clanId}, {"userID", B}, {"desc", "0"}}).body,
              "yes");
    // The leader alone may leave; the empty clan goes.
    EXPECT_EQ(clan(leader, {{"type", "13"}, {"clanID", clanId}, {"userID", L}, {"desc", "1"}}).body,
              "yes");
    EXPECT_EQ(clan(leader, {{"type", "0"}}).body, "empty");
}

// Forms name ids, lists and scores; the server takes only the caller's own account and the
// stored clan, so a forged form changes at most what the caller may change.
TEST_F(Clans, ForgedFormsChangeOnlyWhatTheCallersRoleAllows) {
    std::string clanId = create();
    const std::string L = id("Leader"), B = id("Bobby"), C = id("Carol");
    // Gives Carol a score that differs from the one her form will claim, so the clan's total shows
    // which of the two was used.
    s.backend().storage().write([&](SqlTransaction& tx) {
        tx.run("UPDATE accounts SET score = 40 WHERE login = 'Carol'");
        return true;
    });
    // Bob joins on the strength of an invitation meant for... nobody: none is stored.
    EXPECT_EQ(clan(bob, {{"type", "11"}, {"settings", clanId}, {"userID", B}}).body, "done");
    // Bobby sends Carol's id, but neither of them has an invitation at this point, and the
    // invented one from the line above gave him nothing.
    EXPECT_EQ(clan(bob, {{"type", "10"}, {"clanID", clanId}, {"userID", C}}).body,
              "This clan needs an invitation.");
    // Carol's invitation: her form claims a huge score and Bob's id; she joins with her own.
    clan(leader, {{"type", "5"}, {"clanID", clanId}, {"userID", "CarolNick"}});
    EXPECT_EQ(
        clan(carol, {{"type", "10"}, {"clanID", clanId}, {"userID", B}, {"settings", "999999"}})
            .body,
        "done");
    // The total is Carol's stored 40 and not the claimed 999999, and the member count is 2 with
    // the leader.
    EXPECT_EQ(clan(leader, {{"type", "0"}}).body, "Red Team|40|2\n");
    // A request list only shrinks: naming Bob keeps no request that was never made.
    EXPECT_EQ(clan(leader, {{"type", "8"}, {"clanID", clanId}, {"userID", B}}).body, "done");
    EXPECT_EQ(clan(leader, {{"type", "7"}, {"clanID", clanId}, {"userID", B}}).body,
              "No such join request.");

    // Now Bobby is invited properly and Carol rises to Officer. These answers are not compared,
    // but the cases below depend on the resulting roles: leader 3, Bobby 0, Carol 1.
    clan(leader, {{"type", "5"}, {"clanID", clanId}, {"userID", "BobbyNick"}});
    clan(bob, {{"type", "10"}, {"clanID", clanId}});
    clan(leader, {{"type", "14"},
                  {"clanID", clanId},
                  {"settings", L + "-3," + B + "-0," + C + "-1,"}});  // Carol is an Officer
    struct Case {
        const char* what;
        std::string* who;
        Fields form;
        std::string answer;
    } cases[] = {
        {"an officer makes herself commander",
         &carol,
         {{"type", "14"}, {"settings", L + "-3," + B + "-0," + C + "-2,"}},
         "You can't change your own role."},
        {"an officer promotes a member",
         &carol,
         {{"type", "14"}, {"settings", L + "-3," + B + "-1," + C + "-1,"}},
         "Your clan role can't make this change."},
        {"two changes in one list",
         &leader,
         {{"type", "14"}, {"settings", L + "-3," + B + "-1," + C + "-2,"}},
         "One role change at a time."},
        {"an officer expels the leader",
         &carol,
         {{"type", "13"}, {"userID", L}, {"settings", B + "-0," + C + "-1,"}, {"desc", "0"}},
         "Your clan role can't expel this member."},
        {"a member expels an officer",
         &bob,
         {{"type", "13"}, {"userID", C}, {"desc", "0"}},
         "Your clan role can't expel this member."},
        {"a description with ';' at creation",
         &bob,
         {{"type", "3"}, {"clanID", "Semis"}, {"desc", "a;b"}, {"settings", "0,0,"}},
         "Description contain no allowed characters."},
    };
    for (auto& c : cases) {
        // emplace adds the clan id where the form has none. The creation case keeps its own value,
        // since there the same field holds the new clan's name.
        c.form.emplace("clanID", clanId);
        EXPECT_EQ(clan(*c.who, c.form).body, c.answer) << c.what;
    }
    // An expel names one member; the list of the others it carries removes nobody else.
    EXPECT_EQ(
        clan(carol, {{"type", "13"}, {"clanID", clanId}, {"userID", B}, {"settings", ""}}).body,
        "yes");
    // Bobby is gone and Carol remains, although her form listed no other members. The score stays
    // 40.
    EXPECT_EQ(clan(leader, {{"type", "1"}, {"clanID", clanId}}).body,
              "yes|Red Team|" + today(s.clock()) + "|" + L + "-3," + C + "-1,||40|0,0,|We win.");
}

// The leader's first 1200 count against the bound of the running match. Bobby is in no clan and a
// negative score is out of range, so neither adds anything.
TEST_F(Clans, MatchScoreGoesOnlyToTheCallersClanWithinBounds) {
    std::string clanId = create();
    EXPECT_EQ(clan(leader, {{"type", "99"}, {"clanID", clanId}, {"settings", "1200"}}).body,
              "done");
    EXPECT_EQ(clan(bob, {{"type", "99"}, {"clanID", clanId}, {"settings", "1200"}}).body,
              "Not a member of this clan.");
    EXPECT_EQ(clan(leader, {{"type", "99"}, {"clanID", clanId}, {"settings", "-5"}}).body,
              "Score out of range.");
    // Within one match length, at most one match's worth in all.
    const Fields most = {{"type", "99"}, {"clanID", clanId}, {"settings", "100000"}};
    // 100000 is refused here because 1200 were already reported, making 101200 together. The same
    // form passes once the clock has moved on by one match length, so the amount alone is within
    // the bound.
    EXPECT_EQ(clan(leader, most).body, "Score out of range.");
    EXPECT_EQ(clan(leader, {{"type", "0"}}).body, "Red Team|1200|1\n");
    s.clock() += s.backend().settings().matchSeconds;
    EXPECT_EQ(clan(leader, most).body, "done");
    // The clan is found by name regardless of case. Its score is 1200 + 100000 = 101200, and this
    // answer puts the description before the settings, the reverse of type 1.
    EXPECT_EQ(
        clan(bob, {{"type", "9"}, {"clanID", "red team"}}).body,
        "yes|" + clanId + "|" + today(s.clock()) + "|" + id("Leader") + "-3,|101200|We win.|0,0,");
}

TEST_F(Clans, TheMemberCapHolds) {
    // The limit has to be set when the server is built, so this test runs its own and leaves the
    // fixture's unused. The clan helper posts to the fixture's server, hence the direct posts
    // below.
    TestServer small(Engine::SQLite, [](BackendSettings& b) { b.clanMemberLimit = 2; });
    std::string l = small.newPlayer("Leader");
    small.backend().storage().write([&](SqlTransaction& tx) {
        tx.run("UPDATE accounts SET coins = 5000");
        return true;
    });
    auto a = small.post("kx_Clan",
                        {{"type", "3"},
                         {"clanID", "Tiny"},
                         {"desc", "x"},
                         {"settings", "1,1,"},
                         {"hash", small.hash("")}},
                        l);
    std::string clanId = a.body.substr(5);
    // The settings "1,1," let players join without an invitation. The leader counts towards the
    // limit of 2, so Player1 takes the last place and Player2 is turned away.
    for (const char* name : {"Player1", "Player2"}) {
        std::string t = small.newPlayer(name);
        auto j = small.post("kx_Clan",
                            {{"type", "10"}, {"clanID", clanId}, {"hash", small.hash("")}}, t);
        EXPECT_EQ(j.body, std::string(name) == "Player1" ? "done" : "The clan is full.");
    }
}

}  // namespace
}  // namespace backend::testing
