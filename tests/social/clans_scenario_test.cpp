// Clans of three players signed in to korvo-backend, through the clan scene's widgets: a
// private clan founded with exactly its price, an invitation accepted, a join request
// accepted, a promotion, an officer's expel, a forged role change refused, a leader who
// cannot leave, and the clan's basic information at the next sign-in.
#include <gtest/gtest.h>

#include "account/kx_data_base.h"
#include "account/kx_veyra.h"
#include "core/kx_game_data.h"
#include "game/account_scenes.h"
#include "game/clan_menu_scene.h"
#include "game/social_menu_reader.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/ui_tree.h"
#include "social/clan_requests.h"
#include "social/kx_clan_manager.h"
#include "social/kx_my_clan.h"
#include "tests/social/social_fixture.h"

namespace socialtest {
namespace {

namespace sm = game::social_menu;
using namespace Korvo::Addon::Clan;

std::string at(std::string_view base, std::string_view name) {
    return std::string(base) + std::string(name);
}

class ClansScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        accounts.add("alice1", "Alice");
        accounts.add("bob1", "Bob");
        accounts.add("carol1", "Carol");
        accounts.setCoins("alice1", 1500);  // exactly the price
        g = std::make_unique<Group>(accounts.services(Transport::Loopback));
    }
    Player& inClanMenu(const std::string& login) {
        Player& p = g->add(login);
        UseBackend(p, accounts);
        EXPECT_TRUE(SignIn(*g, p, login)) << login;
        p.world().scenes().loadSceneNow(game::kClanMenuScene);
        EXPECT_TRUE(settled(p)) << LogOf(p);
        return p;
    }
    // No clan request on its way.
    bool settled(Player& p) {
        return g->until([&] {
            g->step();
            return !p.shown(sm::ClanLoading) && !p.shown(at(sm::MyClan, "Loading"));
        });
    }
    std::vector<std::string> rows(Player& p, std::string_view panel) {
        return sm::ClanRows(p.world(), panel);
    }
    std::string rowPath(Player& p, std::string_view panel, std::string_view startsWith) {
        for (engine::Transform* row : p.find(panel)->transform().children())
            if (!row->gameObject().isDestroying() &&
                p.text(engine::ui::WidgetPath(row->gameObject()) + "/Name").rfind(startsWith, 0) ==
                    0)
                return engine::ui::WidgetPath(row->gameObject());
        return {};
    }
    void press(Player& p, const std::string& path) {
        p.press(path);
        ASSERT_TRUE(settled(p));
    }
    std::string backendCoins(const std::string& login) {
        backend::testing::Answer a;
        accounts.server().signIn(login, "secret1", &a);
        return backend::testing::TestServer::keyLines(a.body)["coins"];
    }

    Accounts accounts;
    std::unique_ptr<Group> g;
};

TEST_F(ClansScenario, FoundInviteRequestPromoteExpelAndTheRulesHold) {
    Player& alice = inClanMenu("alice1");
    ASSERT_TRUE(alice.shown(at(sm::ClanHome, "Title")));
    alice.press(at(sm::ClanHome, "Create"));
    EXPECT_EQ(alice.text(at(sm::ClanCreate, "Price")), "1500 COINS");
    alice.type(at(sm::ClanCreate, "Name"), "Red|Team");
    alice.type(at(sm::ClanCreate, "Description"), "We win");
    alice.press(at(sm::ClanCreate, "Create"));
    EXPECT_EQ(alice.text(at(sm::ClanCreate, "Log")), "Clan Name contain no allowed characters.");
    alice.type(at(sm::ClanCreate, "Name"), "Red Team");
    alice.toggle(at(sm::ClanCreate, "Public"), false);
    press(alice, at(sm::ClanCreate, "Create"));
    ASSERT_TRUE(g->until([&] { return alice.shown(at(sm::MyClan, "Name")); }));
    ASSERT_TRUE(g->until([&] {
        return alice.text(at(sm::MyClan, "Name")) == "CLAN NAME: Red Team";
    })) << LogOf(alice);
    EXPECT_EQ(alice.text(at(sm::MyClan, "State")), "STATE: PRIVATE");
    EXPECT_EQ(alice.text(at(sm::MyClan, "Leader")), "LEADER: Alice");
    // Charged once, by the backend, with the creation; the shown balance follows locally.
    alice.run([&] { EXPECT_EQ(kx_DataBase::LocalLoggedUser()->Coins, 0); });
    EXPECT_EQ(backendCoins("alice1"), "0");
    EXPECT_FALSE(alice.world().log().contains("User coins updated"));

    alice.type(at(sm::MyClan, "InviteName"), "Carol");
    press(alice, at(sm::MyClan, "Invite"));
    EXPECT_EQ(alice.text(at(sm::MyClan, "InviteLog")), "Player Invited");

    // Carol signs in with the invitation and accepts it from her home window.
    Player& carol = inClanMenu("carol1");
    ASSERT_EQ(rows(carol, at(sm::ClanHome, "Invitations")),
              std::vector<std::string>{"Red Team | SCORE: 0 [Accept Refuse]"});
    press(carol, rowPath(carol, at(sm::ClanHome, "Invitations"), "Red Team") + "/Accept");
    ASSERT_TRUE(g->until([&] {
        return carol.text(at(sm::MyClan, "Members")) == "MEMBERS: 2 / 20";
    })) << LogOf(carol);
    EXPECT_TRUE(carol.world().log().contains("Joined to the clan: Red Team"));

    // Bob finds the private clan and asks to join; Alice accepts.
    Player& bob = inClanMenu("bob1");
    press(bob, at(sm::ClanHome, "Search"));
    bob.type(at(sm::ClanSearch, "Name"), "red team");
    press(bob, at(sm::ClanSearch, "Search"));
    EXPECT_EQ(bob.text(at(sm::ClanCard, "State")), "PRIVATE");
    EXPECT_EQ(bob.text(at(sm::ClanCard, "Members")), "2 / 20");
    EXPECT_FALSE(bob.shown(at(sm::ClanCard, "Join")));
    press(bob, at(sm::ClanCard, "Request"));
    EXPECT_EQ(bob.text(at(sm::ClanCard, "Log")), "Join request send");
    press(alice, at(sm::MyClan, "Refresh"));
    ASSERT_EQ(rows(alice, at(sm::MyClan, "RequestRows")),
              std::vector<std::string>{"Bob [Accept Refuse]"});
    press(alice, rowPath(alice, at(sm::MyClan, "RequestRows"), "Bob") + "/Accept");
    ASSERT_TRUE(settled(alice));
    EXPECT_EQ(alice.text(at(sm::MyClan, "Members")), "MEMBERS: 3 / 20");

    // The leader's buttons; Carol becomes an Officer.
    EXPECT_EQ(rows(alice, at(sm::MyClan, "MemberRows")),
              (std::vector<std::string>{"Alice [Leader]", "Carol [Member] [Expel Promote]",
                                        "Bob [Member] [Expel Promote]"}));
    press(alice, rowPath(alice, at(sm::MyClan, "MemberRows"), "Carol") + "/Promote");
    ASSERT_TRUE(settled(alice));
    EXPECT_EQ(rows(alice, at(sm::MyClan, "MemberRows"))[1],
              "Carol [Officer] [Expel Promote Demote]");

    // The officer may expel a Member but promote nobody.
    press(carol, at(sm::MyClan, "Refresh"));
    EXPECT_EQ(
        rows(carol, at(sm::MyClan, "MemberRows")),
        (std::vector<std::string>{"Alice [Leader]", "Carol [Officer]", "Bob [Member] [Expel]"}));
    carol.press(rowPath(carol, at(sm::MyClan, "MemberRows"), "Bob") + "/Expel");
    press(carol, std::string(sm::ClanConfirmYes));
    EXPECT_EQ(carol.text(at(sm::MyClan, "Members")), "MEMBERS: 2 / 20");
    // A forged promotion of herself is refused by the backend.
    std::optional<std::string> answer;
    carol.run([&] {
        kx_MyClan* mine = kx_ClanManager::Instance()->MyClan.get();
        std::vector<ClanMember> forged = mine->Info.Members;
        for (auto& m : forged)
            if (m.Name == "Carol") m.Role = ClanMemberRole::Commander;
        PostClan(*mine, 14,
                 {{"clanID", std::to_string(mine->Info.ID)}, {"settings", MembersText(forged)}},
                 [&](VeyraResult& r) { answer = r.RawTextReadable; });
    });
    ASSERT_TRUE(g->until([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "You can't change your own role.");

    // The leader cannot leave while others remain.
    press(alice, at(sm::MyClan, "Leave"));
    EXPECT_TRUE(alice.shown(at(sm::MyClan, "CannotLeave")));

    // A backend that cannot be reached: the error is logged and no overlay stays up.
    carol.run([&] {
        kx_VeyraDataBase s = kx_VeyraDataBase::Instance();
        s.PhpHostPath = "http://127.0.0.1:1/";
        kx_VeyraDataBase::SetInstance(s);
    });
    carol.press(at(sm::MyClan, "Refresh"));
    EXPECT_TRUE(g->until([&] { return carol.world().log().contains("Clan request failed"); }));
    EXPECT_TRUE(settled(carol));
    EXPECT_EQ(carol.text(at(sm::MyClan, "Members")), "MEMBERS: 2 / 20") << "the screen as it was";

    // At her next sign-in, through the sign-in scene, Carol's record carries the clan's name
    // and members.
    Player& again = g->add("carol-again");
    UseBackend(again, accounts);
    again.world().scenes().loadSceneNow(game::kLoginScene);
    ASSERT_TRUE(g->until([&] {
        bool ready = false;
        again.run([&] {
            kx_Veyra* v = kx_Veyra::Instance();
            ready = v && v->started() && !v->IsLoadingShown() && !v->isRequesting;
        });
        return ready;
    }));
    again.type("Login/SignIn/UserName", "carol1");
    again.type("Login/SignIn/Password", "secret1");
    again.press("Login/SignIn/SignIn");
    ASSERT_TRUE(g->until([&] { return again.text("Login/SignedIn/Clan") == "Clan: Red Team"; }))
        << again.text("Login/Log");
    again.run([&] {
        const LoginClanInfo& clan = kx_DataBase::LocalLoggedUser()->Clan;
        EXPECT_EQ(clan.Name, "Red Team");
        EXPECT_EQ(ParseMembers(clan.SourceMembers).size(), 2u);
        EXPECT_EQ(kx_GameData::Instance()->RolePrefix(), "[Red Team]");
    });
}

}  // namespace
}  // namespace socialtest
