// The ranking window and the player's support window in the sign-in scene.
#include "account/kx_data_base.h"
#include "account/kx_ranking_pro.h"
#include "account/kx_user_support.h"
#include "tests/account/scene_fixture.h"

namespace {

using namespace accounttest;

// Runs the ranking and support windows of the sign-in scene for a player who is already signed in,
// with a scripted backend answering on loopback. The account record is handed to the account
// object before the scene loads, so the windows start with a known user. Ranking text is applied
// directly, while tickets go through the widgets and real requests, which settle() waits for
// before anything is read.
struct SignedInScene : SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        // The base SetUp has already installed the settings, so these changes take effect through
        // a second SetInstance, before the scene loads.
        settings.checkInternetConnection = false;
        settings.DetectBan = false;
        kx_VeyraDataBase::SetInstance(settings);
        LoginUserInfo me;
        me.LoginName = "bob";
        me.NickName = "Bob";
        me.ID = 7;
        me.rawData["session"] = "tok";
        kx_DataBase::Create(world).OnLogin(me);
        load(game::kLoginScene);
        settle();
    }
    // The search includes inactive objects, since a window may be hidden. The result is
    // dereferenced unchecked, so the scene must be loaded first.
    kx_RankingPro& ranking() { return *engine::FindObjectOfType<kx_RankingPro>(true); }
    kx_UserSupport& support() { return *engine::FindObjectOfType<kx_UserSupport>(true); }
};

TEST_F(SignedInScene, RankingRowsShowNicknamesWithStaffTags) {
    // Of each row, the fifth field is the score and the sixth the status: 1 tags Admin, 2
    // Moderator, 0 nothing. The rank is the row's position, and the blank line before Bob makes no
    // row.
    ranking().Apply("Ada|Ada|5|1|1009|1\nMia|Mia|2|2|300|2\n\nBob|Bob|1|0|90|0\n");
    world.step();
    ASSERT_EQ(ranking().currentList.size(), 3u);
    auto& ada = *ranking().currentList[0];
    EXPECT_EQ(ada.RankText->text(), "1");
    EXPECT_EQ(ada.PlayerNameText->text(), "Ada [Admin]");
    EXPECT_EQ(ada.PlayerNameText->color, ada.AdminColor);
    EXPECT_EQ(ada.ScoreText->text(), "1009") << "a score holding 009 is a ranking";
    EXPECT_EQ(ranking().currentList[1]->PlayerNameText->text(), "Mia [Moderator]");
    EXPECT_EQ(ranking().currentList[2]->PlayerNameText->text(), "Bob");
    // "009" alone is an empty ranking and keeps the rows.
    ranking().Apply("009\n");
    EXPECT_EQ(ranking().currentList.size(), 3u);
    EXPECT_TRUE(world.log().contains("Any user register yet."));
}

TEST_F(SignedInScene, SubmitNeedsA3CharacterTitleAnd14CharacterContent) {
    struct Case {
        const char* title;
        const char* content;
        bool usable;
    };
    // Each case misses by one field at most: "Hi" has 2 characters, "too short" has 9, and
    // "fourteen chars" has exactly 14, the smallest accepted content.
    for (const Case& c : {Case{"Hi", "a long enough message", false},
                          Case{"Help", "too short", false}, Case{"Help", "fourteen chars", true}}) {
        type("Login/Support/Title", c.title);
        type("Login/Support/Content", c.content);
        EXPECT_EQ(widget<engine::ui::Button>("Login/Support/Submit")->interactable, c.usable)
            << c.title << " / " << c.content;
    }
}

TEST_F(SignedInScene, ATicketIsSentCleanedAndItsReplyShown) {
    // Returning nullopt leaves the start-up answer in place for other scripts. Type 2 asks for an
    // open ticket; its answer carries the reply text in the third field and the ticket's ID in the
    // last.
    backend.answer = [](const Seen& s) -> std::optional<Answer> {
        if (s.script != "kx_Support") return std::nullopt;
        if (s.fields.at("type") == "2") return Answer{200, "reply|My coins|Refunded.|12"};
        return Answer{200, "success"};
    };
    type("Login/Support/Title", "Lost|coins");
    type("Login/Support/Content", "They went && away after a match.");
    press("Login/Support/Submit");
    settle();
    // Held in a named variable because submit below refers into it.
    const auto sent = backend.to("kx_Support");
    const auto& submit = sent.back().fields;
    // '|' separates fields in the answers, so it is removed from what the player typed. Removing
    // "&&" leaves the spaces on both sides, hence the double space in the content.
    EXPECT_EQ(submit.at("title"), "Lostcoins");
    EXPECT_EQ(submit.at("content"), "They went  away after a match.");
    EXPECT_EQ(submit.at("name"), "Bob");
    // The hash covers the nickname sent as "name", not the login name "bob".
    EXPECT_EQ(submit.at("hash"), kx_DataBaseUtils::CreateSecretHash("Bob"));
    EXPECT_EQ(text("Login/Support/Ticket/Reply"), "AWAITING FOR REPLY...");
    // At the next sign-in the open ticket comes back with its reply.
    support().OnLogin();
    settle();
    EXPECT_EQ(text("Login/Support/Ticket/Reply"), "Refunded.");
    EXPECT_EQ(support().PendingReplyID, 12);
    press("Login/Support/Ticket/Close");
    settle();
    const auto closing = backend.to("kx_Support");
    // Closing sends the ID that arrived with the reply, so the lookup must have run before.
    EXPECT_EQ(closing.back().fields.at("id"), "12");
    EXPECT_FALSE(shown("Login/Support/Ticket"));
}

TEST_F(SignedInScene, TheWindowSlidesToItsEndsExactly) {
    auto& s = support();
    // Show() toggles: the first call slides the window in to 0, the second out to WindowSize. Both
    // ends are compared exactly, so the slide must finish on its target value.
    s.Show();
    world.stepFor(1.0f);
    EXPECT_FALSE(s.Sliding());
    EXPECT_EQ(s.WindowTransform->anchoredPosition.x, 0.0f);
    s.Show();
    world.stepFor(1.0f);
    EXPECT_EQ(s.WindowTransform->anchoredPosition.x, s.WindowSize);
}

}  // namespace
