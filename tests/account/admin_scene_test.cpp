// The administration scene: who may do what (checked here for the player and again by the
// backend), every answer ending the busy state, and the staff-only door.
#include "account/kx_admin_user_panel.h"
#include "account/kx_data_base.h"
#include "tests/account/scene_fixture.h"

namespace {

using namespace accounttest;
using Status = LoginUserInfo::Status;
using Korvo::Veyra::kx_AdminUserPanel;

// Drives the administration scene through its widgets against a scripted backend. A test signs in
// with a role, opens the panel on a target account through openWith, then tries an action and
// reads the log text, the confirm window and the requests sent. The sign-in has to come before the
// scene loads, since the panel turns non-staff accounts away. Refusals by role are checked by what
// was not sent, accepted changes by the form that was.
struct AdminScene : SceneTest {
    void signInAs(Status role) {
        LoginUserInfo me;
        me.LoginName = "staff";
        me.NickName = "Staffer";
        me.ID = 1;
        me.UserStatus = role;
        me.rawData["session"] = "tok";
        kx_DataBase::Create(world).OnLogin(me);
    }
    void openWith(Status target, const std::string& login = "target") {
        // Set before the scene loads and captured by value, because the backend calls it long
        // after openWith has returned. Only the user search, type "4", gets this record.
        backend.answer = [target, login](const Seen& s) -> std::optional<Answer> {
            if (s.script == "kx_Admin" && s.fields.at("type") == "4")
                return Answer{200, "success|" + login + "|3|1|120|1.2.3.4|" +
                                       std::to_string(static_cast<int>(target)) +
                                       "|90|TargetNick|9|1000|2026-12-25"};
            return std::nullopt;
        };
        load(game::kAdminPanelScene);
        settle();
        type("AdminPanel/Search", login);
        press("AdminPanel/Find");
        settle();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // go on without a found user.
        ASSERT_EQ(text("AdminPanel/Log"), "information obtained.");
    }
    kx_AdminUserPanel& panel() { return *kx_AdminUserPanel::Instance(); }
};

TEST_F(AdminScene, RoleRulesRefuseBeforeAnythingIsSent) {
    struct Case {
        Status me;
        Status target;
        int action;  // a role number, or -1 for the ban
        const char* shows;
    };
    for (const Case& c : {
             Case{Status::Moderator, Status::Admin, -1, "Admins can't be banned."},
             Case{Status::Moderator, Status::Moderator, -1,
                  "You have to be logged as Admin to ban a Moderator."},
             Case{Status::Admin, Status::Admin, -1, "Admins can't be banned."},
             Case{Status::Moderator, Status::Admin, 0,
                  "Only Admins can change an Admin's account."},
             Case{Status::Moderator, Status::Admin, 3, "Admins can't be banned."},
             Case{Status::Moderator, Status::NormalUser, 2,
                  "Only Admins can rise other Admins or Moderators."},
             Case{Status::Moderator, Status::NormalUser, -1, "Write an reason to ban this user."},
         }) {
        signInAs(c.me);
        openWith(c.target);
        // Counted after the search, so that the comparison below covers only the attempted action.
        const auto sent = backend.seen().size();
        // The reason is left empty on purpose. In the last case the roles allow the ban, so the
        // missing reason is what stops it; in the others the role rule must answer first.
        type("AdminPanel/Reason", "");
        if (c.action < 0)
            press("AdminPanel/Ban");
        else
            panel().ChangeStatus(c.action);
        settle();
        EXPECT_EQ(text("AdminPanel/Log"), c.shows)
            << static_cast<int>(c.me) << " on " << static_cast<int>(c.target) << " " << c.action;
        EXPECT_EQ(backend.seen().size(), sent);
        EXPECT_FALSE(shown("AdminPanel/Confirm"));
    }
}

TEST_F(AdminScene, NobodyChangesTheirOwnRole) {
    signInAs(Status::Admin);
    // The found account carries the login name of the signed-in player, and an Admin is used so
    // that rank can't be the reason for the refusal.
    openWith(Status::Admin, "staff");
    panel().ChangeStatus(0);
    EXPECT_EQ(text("AdminPanel/Log"), "You can't change your own role.");
}

TEST_F(AdminScene, AModeratorMayLowerAModeratorAfterConfirming) {
    signInAs(Status::Moderator);
    openWith(Status::Moderator);
    // Lowering a moderator to a normal user is no raise, but the moderator is not an admin.
    panel().ChangeStatus(0);
    // ChangeStatus only opens the question here; the change goes out after Yes is pressed.
    ASSERT_TRUE(shown("AdminPanel/Confirm"));
    EXPECT_EQ(text("AdminPanel/Confirm/Text"), "Change account role?");
    press("AdminPanel/Confirm/Yes");
    settle();
    EXPECT_EQ(text("AdminPanel/Log"), "Player role changed.");
    EXPECT_EQ(panel().CurrentUser->UserStatus, Status::NormalUser);
    // Read from the end, because the search went to the same script earlier. The form's "data" is
    // the new role number, 0 for a normal user.
    const auto sent = backend.to("kx_Admin");
    const auto& form = sent.back().fields;
    EXPECT_EQ(form.at("type"), "3");
    EXPECT_EQ(form.at("data"), "0");
}

TEST_F(AdminScene, AnyAnswerEndsTheBusyStateAndFreesTheRoleButtons) {
    signInAs(Status::Admin);
    openWith(Status::NormalUser);
    // Two kinds of failure: an HTTP error, and a normal 200 whose body is a refusal. Both must end
    // the request.
    for (Answer refusal :
         {Answer{500, "Server error."}, Answer{200, "Restore the account first."}}) {
        // Replaces the answer from openWith once the user has been found, so the role change is
        // what gets refused.
        backend.answer = [&](const Seen& s) -> std::optional<Answer> {
            if (s.script == "kx_Admin") return refusal;
            return std::nullopt;
        };
        panel().ChangeStatus(2);
        press("AdminPanel/Confirm/Yes");
        settle();
        EXPECT_FALSE(panel().isRequesting) << refusal.body;
        EXPECT_TRUE(widget<engine::ui::Button>("AdminPanel/Role2")->IsInteractable())
            << refusal.body;
        // The role shown must still be the old one, as the backend did not accept the change.
        EXPECT_EQ(panel().CurrentUser->UserStatus, Status::NormalUser);
    }
}

TEST_F(AdminScene, CoinsAreRefusedBeforeConfirmingWhenNotAPositiveNumber) {
    signInAs(Status::Admin);
    openWith(Status::NormalUser);
    press("AdminPanel/EditCoins");
    // The field keeps digits only, so letters arrive as an empty amount.
    for (const char* amount : {"0", "-5", "abc"}) {
        type("AdminPanel/CoinsEditor/Amount", amount);
        press("AdminPanel/CoinsEditor/Add");
        // Checked straight after the press, without settling: the amount is refused on the spot,
        // before a question is asked.
        EXPECT_FALSE(shown("AdminPanel/Confirm")) << amount;
    }
    EXPECT_TRUE(world.log().contains("Coins have to be > 0 to request an update operation."));
}

TEST_F(AdminScene, ANonStaffAccountIsSentBackToTheSignIn) {
    signInAs(Status::NormalUser);
    bool atSignIn = false;
    // Stands in for the sign-in scene and only records that it was loaded. It is registered before
    // the admin scene loads, because the panel may switch scenes in its first frames.
    world.scenes().addScene(game::kLoginScene, [&](engine::World&) { atSignIn = true; });
    load(game::kAdminPanelScene);
    // A few frames are stepped by hand to give the scene change time to happen.
    world.stepFrames(3);
    EXPECT_TRUE(atSignIn);
}

}  // namespace
