// The profile window: the nickname change under the registration rules, its fresh room
// ticket, and the current-password check that only a typed password can feed.
#include "account/kx_data_base.h"
#include "account/kx_user_profile.h"
#include "tests/account/scene_fixture.h"

namespace {

using namespace accounttest;
namespace ui = engine::ui;

// Builds the profile window by hand around a signed-in user, with no scene loaded.
struct Profile : SceneTest {
    kx_UserProfile* profile = nullptr;
    kx_DataBase* db = nullptr;
    void SetUp() override {
        // The base sets up first, since the world and the backend are used below.
        SceneTest::SetUp();
        LoginUserInfo me;
        me.LoginName = "bob";
        me.NickName = "Bob";
        me.ID = 7;
        me.rawData["session"] = "tok";
        // A ticket that must be replaced, so a change that keeps it is noticed.
        me.rawData["roomticket"] = "old-ticket";
        db = &kx_DataBase::Create(world);
        db->OnLogin(me);
        auto& canvas = ui::CreateCanvas(world, "Profile");
        profile = &canvas.AddComponent<kx_UserProfile>();
        // The widget's name under the canvas becomes its path, so "Nick" is typed into as
        // "Profile/Nick".
        auto input = [&](const char* name) {
            return engine::Handle<ui::InputField>(&ui::CreateWidget<ui::InputField>(canvas, name));
        };
        profile->NickNameInput = input("Nick");
        profile->NickPasswordInput = input("NickPassword");
        profile->PasswordInput = input("Password");
        profile->NewPasswordInput = input("NewPassword");
        profile->RePasswordInput = input("RePassword");
        profile->LogText = engine::Handle<ui::Text>(&ui::CreateWidget<ui::Text>(canvas, "Log"));
        backend.answer = [](const Seen& s) -> std::optional<Answer> {
            // Type 4 is the nickname change. The answer brings a new room ticket on a line after
            // success.
            if (s.script == "kx_Account" && s.fields.at("type") == "4")
                return Answer{200, "success\nroomticket|new-ticket"};
            return std::nullopt;
        };
    }
    // Returns the window's message. The password field is written even when empty, which clears
    // what an earlier call left there.
    std::string changeNick(const std::string& nick, const std::string& password = "") {
        type("Profile/Nick", nick);
        type("Profile/NickPassword", password);
        profile->ChangeNickName();
        settle();
        return text("Profile/Log");
    }
};

TEST_F(Profile, NicknameChangesFollowTheRegistrationRules) {
    struct Case {
        const char* nick;
        const char* shows;
    };
    // "Bo|b" has four characters, so it passes the length rule and fails on the bar. "admin" is
    // turned down locally with the text for a taken name. The split literal keeps the final b from
    // being read as part of the hex escape.
    for (const Case& c :
         {Case{"", "Empty nick name"}, Case{"Bo", "Nick name should have 3 or more characters"},
          Case{"Bo|b", "Nick Name contain not allowed characters."},
          Case{"<b>Bo</b>", "Nick Name contain not allowed characters."},
          Case{"B\xc3\xb6"
               "b",
               "Nick Name contain not allowed characters."},
          Case{"admin", "This Nickname is already taken."}})
        EXPECT_EQ(changeNick(c.nick), c.shows) << c.nick;
    EXPECT_TRUE(backend.to("kx_Account").empty()) << "nothing sent for a refused name";
}

TEST_F(Profile, AChangedNicknameKeepsTheFreshRoomTicket) {
    int updates = 0;
    kx_DataBase::OnUpdateData().push_back([&](const LoginUserInfo&) { ++updates; });
    EXPECT_EQ(changeNick("Robert"), "Changed nick name!");
    EXPECT_EQ(db->LocalUser.NickName, "Robert");
    // Taken from the answer, so the ticket in use belongs to the new name.
    EXPECT_EQ(db->LocalUser.RoomTicket(), "new-ticket");
    EXPECT_EQ(updates, 1);
    const auto sent = backend.to("kx_Account");
    EXPECT_EQ(sent.back().fields.at("data"), "Robert");
    // The account is named by its login name, not by the number 7 or the old nickname.
    EXPECT_EQ(sent.back().fields.at("id"), "bob");
}

TEST_F(Profile, TheCurrentPasswordCheckNeedsATypedPassword) {
    // Stands in for a password typed at sign-in, which is what this field is compared with.
    db->CacheAccessToken = "hunter22";
    // A mismatch stops the change in the window, and the matching password below lets the same
    // name through.
    EXPECT_EQ(changeNick("Robert", "wrong"), "Password doesn't match!");
    EXPECT_EQ(changeNick("Robert", "hunter22"), "Changed nick name!");
    // After a token sign-in there is no password to compare with: the backend decides.
    db->CacheAccessToken.clear();
    // With nothing stored, the typed text is not compared, so any password goes on to the backend.
    EXPECT_EQ(changeNick("Roberta", "anything"), "Changed nick name!");
}

}  // namespace
