// The player's name on the way into the lobby: typed names and their checks, reserved staff
// names and their password (typed or remembered), the remembered and stored names, guest
// names from the world's seed, and the name the service stamps when it checks tickets.
#include <gtest/gtest.h>

#include "account/kx_data_base.h"
#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_lobby_ui.h"
#include "platform/engine/prefs.h"
#include "tests/lobby/lobby_fixture.h"

namespace lobbytest {
namespace {

constexpr const char* kStaffPassword = "open sesame";

// Gives the staff entry "Admin" a password the test knows (the shipped one is unrecorded).
void knowStaffPassword(Player& p) {
    p.run([] {
        // The loop takes each entry by reference, so the new digest lands in GameTeam itself; with
        // a copy the staff entry would keep its old password and the tests could not pass the
        // check.
        for (auto& staff : kx_GameData::Instance()->GameTeam)
            if (staff.UserName == "Admin")
                staff.Password = kx_PasswordDigest::Make(kStaffPassword, 1000);
    });
}

// Writes the preference directly instead of going through the toggle. The tests call it right
// after add() and before the first until(), so the name is already there when the lobby looks for
// one.
void remember(Player& p, const std::string& name) {
    p.run([&] { engine::PlayerPrefs::SetString(PropertiesKeys::RememberMe, name); });
}

class Names : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each TEST_F, so players share one service within a test
    // and nothing carries over to the next.
    Group g{MakeLoopbackService()};
    // Returns what until() returns, false if the field never came up, so callers wrap it in
    // ASSERT_TRUE to stop before typing into a window that is not there.
    bool nameWindow(Player& p) {
        return g.until([&] { return p.shown(path::NameField); });
    }
};

TEST_F(Names, TypedNamesAreCheckedBeforeTheyConnect) {
    struct Case {
        const char* typed;
        bool connects;
        const char* fieldAfter;  // when it does not connect
    };
    // The first three rows carry one refused character each: a brace, a bracket and a colon. "Zoe"
    // is the counter-example, which shows that the check does not turn every name away.
    for (const Case& c : {Case{"a{b", false, ""}, Case{"x[y", false, ""},
                          Case{"chat:id", false, ""}, Case{"Zoe", true, ""}}) {
        SCOPED_TRACE(c.typed);
        // Each row gets a player of its own, because the check needs a client that is unconnected
        // and still at the name window.
        Player& p = g.add(c.typed);
        ASSERT_TRUE(nameWindow(p));
        p.enterName(c.typed);
        // That something does not happen cannot be waited for with until(), so a refused name gets
        // half a second in which a connection would show. "Zoe" must be connected by then too, but
        // may need longer to reach the lobby, hence the until() below.
        g.settle(0.5f);
        EXPECT_EQ(p.connected(), c.connects);
        if (c.connects) {
            ASSERT_TRUE(g.until([&] { return p.inLobby(); }));
            EXPECT_EQ(p.text(path::PlayerName), c.typed);
            p.run([&] {
                EXPECT_EQ(engine::PlayerPrefs::GetString(PropertiesKeys::PlayerName), c.typed);
            });
        } else {
            EXPECT_TRUE(p.shown(path::NameField));
            EXPECT_EQ(p.text(path::NameField), c.fieldAfter);
        }
    }
}

// Both ways in must end at the same password window. The remembered pass never sees the name
// window, so only the typed pass waits for it and enters the name.
TEST_F(Names, AStaffNameTypedOrRememberedAsksForItsPassword) {
    for (bool remembered : {false, true}) {
        SCOPED_TRACE(remembered ? "remembered" : "typed");
        Player& p = g.add(remembered ? "remembered" : "typed");
        knowStaffPassword(p);
        if (remembered) remember(p, "Admin");
        if (!remembered) {
            ASSERT_TRUE(nameWindow(p));
            p.enterName("Admin");
        }
        ASSERT_TRUE(g.until([&] { return p.shown(path::UserPassword); }));
        EXPECT_FALSE(p.connected());
        p.type(path::UserPassword, "guess");
        p.press(path::UserPasswordContinue);
        // Gives a wrongly accepted password time to close the window or start a connection before
        // both are ruled out.
        g.settle(0.5f);
        EXPECT_TRUE(p.shown(path::UserPassword)) << "a wrong password keeps the window";
        EXPECT_FALSE(p.connected());
        // The second try goes into the window that stayed open, so this also shows that one wrong
        // guess does not lock the player out.
        p.type(path::UserPassword, kStaffPassword);
        p.press(path::UserPasswordContinue);
        ASSERT_TRUE(g.until([&] { return p.inLobby(); }));
        EXPECT_EQ(p.client().nickname(), "Admin");
    }
}

TEST_F(Names, ARememberedNameIsUsedAtOnceAndAForbiddenOneIsNot) {
    Player& ben = g.add("Ben");
    remember(ben, "Ben");
    ASSERT_TRUE(g.until([&] { return ben.inLobby(); })) << "no name window";
    EXPECT_EQ(ben.client().nickname(), "Ben");

    Player& bad = g.add("bad");
    // The brace is refused here as it is when typed. The name window opens instead of a
    // connection, and its field stays empty rather than offering the bad name again.
    remember(bad, "x{y");
    ASSERT_TRUE(nameWindow(bad));
    EXPECT_EQ(bad.text(path::NameField), "");
    EXPECT_FALSE(bad.connected());
}

TEST_F(Names, WithoutARememberedNameTheStoredOrAGuestNameIsOffered) {
    Player& fresh = g.add("fresh");
    ASSERT_TRUE(nameWindow(fresh));
    const std::string guest = fresh.text(path::NameField);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with "Guest ".
    EXPECT_EQ(guest.rfind("Guest ", 0), 0u) << guest;
    // "Guest " is six characters long, so "Guest 42" leaves "42" and gives 42. Without digits
    // there, std::stoi throws and the test fails.
    const int number = std::stoi(guest.substr(6));
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 9998);

    // "Remember me" on with nothing remembered: the stored name, and remember me goes off.
    fresh.run([&] {
        engine::PlayerPrefs::SetString(PropertiesKeys::PlayerName, "Stored");
        fresh.lobby().rememberMe = true;
        // Called by hand because the window is already open with a guest name. The field must
        // change from that name to "Stored", which shows that a stored name goes before a guest
        // name.
        fresh.lobby().GeneratePlayerName();
        EXPECT_FALSE(fresh.lobby().rememberMe);
    });
    EXPECT_EQ(fresh.text(path::NameField), "Stored");

    // Remember me keeps the typed name for the next start.
    fresh.toggle(path::RememberMe, true);
    // The toggle has to be on before the name is entered, since entering it is what leads to the
    // connection and to the saved name checked below.
    fresh.enterName("Kept");
    ASSERT_TRUE(g.until([&] { return fresh.inLobby(); }));
    fresh.run(
        [] { EXPECT_EQ(engine::PlayerPrefs::GetString(PropertiesKeys::RememberMe), "Kept"); });
}

TEST_F(Names, SigningOutForgetsTheNameTheAccountAndTheConnection) {
    Player& ann = g.add("Ann");
    remember(ann, "Ann");
    ASSERT_TRUE(g.until([&] { return ann.inLobby(); }));
    bool forgot = false;
    ann.run([&] {
        ann.lobby().Hooks.forgetCredentials = [&] { forgot = true; };
        // No account signed in here, so the login name is filled in by hand. Otherwise it would be
        // empty from the start and the check after SignOut() would prove nothing.
        kx_DataBase::Instance()->LocalUser.LoginName = "ann";
        ann.lobby().SignOut();
    });
    g.settle(0.5f);
    EXPECT_TRUE(forgot);
    EXPECT_FALSE(ann.connected());
    EXPECT_EQ(ann.client().nickname(), "");
    ann.run([] {
        EXPECT_EQ(engine::PlayerPrefs::GetString(PropertiesKeys::RememberMe), "");
        EXPECT_EQ(kx_DataBase::Instance()->LocalUser.LoginName, "");
    });
    // With the remembered name gone, the player is back at the name window, which the automatic
    // sign-in had skipped.
    EXPECT_TRUE(ann.shown(path::NameField));
}

// Each pass builds a new group with a player of the same label, so nothing but the seed can make
// the two offers agree. The text is copied out because the player goes away with its group at the
// end of the pass.
TEST(NamesSeed, TheSameSeedOffersTheSameGuestName) {
    std::vector<std::string> names;
    for (int run = 0; run < 2; ++run) {
        Group g(MakeLoopbackService());
        Player& p = g.add("seeded");
        ASSERT_TRUE(g.until([&] { return p.shown(path::NameField); }));
        names.push_back(p.text(path::NameField));
    }
    EXPECT_EQ(names[0], names[1]);
}

// With room tickets checked, a signed-in player connects under its ticket and a guest
// typing the same name gets the service's guest name instead.
TEST(NamesTickets, AGuestCannotTakeATicketHoldersName) {
    // Declared before the group, so it is destroyed after it. The same object makes the service
    // and signs Ann in, which ties her ticket to the service that checks it.
    const Tickets tickets;
    Group g(tickets.service());
    Player& ann = g.add("Ann");
    tickets.signIn(ann, "Ann");
    ASSERT_TRUE(g.until([&] { return ann.inLobby(); }))
        << "a signed-in player needs no name window";
    EXPECT_EQ(ann.client().nickname(), "Ann");

    Player& fake = g.add("fake");
    // This player only types the name and has no ticket. The sign-in still succeeds, but under
    // another name.
    ASSERT_TRUE(g.signIn(fake, "Ann"));
    EXPECT_EQ(fake.client().nickname(), "Guest-Ann");
    EXPECT_EQ(fake.text(path::PlayerName), "Guest-Ann");
    // The lobby must take over the name the service gave. If it kept the typed "Ann", its own
    // field would disagree with the client's nickname and the label checked above.
    fake.run([&] { EXPECT_EQ(fake.lobby().playerName, "Guest-Ann"); });
}

}  // namespace
}  // namespace lobbytest
