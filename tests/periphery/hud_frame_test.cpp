// The in-match HUD frame: display layers, the player pop-up at the pointer, the
// confirmation window, the black screen, its layout on phone and desktop screens, and one
// HUD per world.
#include <gtest/gtest.h>

#include "core/kx_game_data.h"
#include "periphery/kx_crosshair.h"
#include "periphery/kx_local_kill_display.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace {

using engine::Vector2;
using engine::ui::Rect;
using engine::ui::RectTransform;
using engine::ui::Screen;

// Gives each test a fresh world with one HUD on a 1280x720 screen. `scope` keeps that world
// current for the whole test and, being declared after it, ends before the world is destroyed.
struct HudTest : ::testing::Test {
    engine::World world{engine::WorldOptions::ForTest("hud")};
    engine::World::Scope scope{world};
    kx_UIReferences* hud = nullptr;
    void SetUp() override {
        // The size is set before the HUD is created, so it is built for a known screen.
        Screen::of(world) = {1280, 720};
        hud = &kx_UIReferences::Create(world);
    }
    std::string dump() { return engine::ui::DumpUi(world); }
    bool shown(const char* path) {
        // False both for a path that finds no widget and for a widget hidden by itself or by a
        // parent.
        engine::GameObject* go = engine::ui::FindWidget(world, path);
        return go && go->activeInHierarchy();
    }
};

TEST_F(HudTest, LayersShowExactlyWhatTheMaskHolds) {
    EXPECT_EQ(hud->DisplayLayers(), kAllRoomUILayers);
    // The mask replaces the old one rather than adding to it: from all layers, two are left.
    hud->SetDisplayLayers(RoomUILayers::KillFeed | RoomUILayers::Misc);
    EXPECT_TRUE(hud->HasLayer(RoomUILayers::KillFeed));
    EXPECT_FALSE(hud->HasLayer(RoomUILayers::Scoreboards));
    // A mask of several layers asks for all of them. KillFeed is on but Time is not, so the answer
    // is false.
    EXPECT_FALSE(hud->HasLayer(RoomUILayers::KillFeed | RoomUILayers::Time));
    struct {
        const char* path;
        bool visible;
    } cases[] = {
        {"RoomHUD/KillFeed", true},
        {"RoomHUD/Misc", true},
        {"RoomHUD/TopScoreBoard", false},
        {"RoomHUD/Time", false},
        {"RoomHUD/Scoreboards", false},
        {"RoomHUD/PlayerHUD/WeaponData", false},
        {"RoomHUD/PlayerHUD/PlayerStats", false},
        {"RoomHUD/PlayerHUD/Loadout", false},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.path), c.visible) << c.path;
    // A piece added under a layer root follows its layer.
    EXPECT_EQ(hud->LayerRoot(RoomUILayers::Scoreboards), hud->ScoreboardsPanel.get());
    // A root belongs to a single layer, so a combination gives null.
    EXPECT_EQ(hud->LayerRoot(RoomUILayers::KillFeed | RoomUILayers::Misc), nullptr);
    EXPECT_NE(
        dump().find("RoomHUD Canvas order=10 RoomHUD layers=\"KillFeed|Misc\" menu=\"Init\"\n"),
        std::string::npos)
        << dump();
    // Hiding a layer keeps its widgets, so restoring the mask brings them back.
    hud->SetDisplayLayers(kAllRoomUILayers);
    EXPECT_TRUE(shown("RoomHUD/Scoreboards"));
}

TEST_F(HudTest, PopUpOpensAtThePointerStaysOnScreenAndShowsTheNameAsTyped) {
    Screen::of(world) = {2400, 1080};  // a wide phone: the HUD is scaled
    net::Player bob;
    bob.actorNumber = 2;
    bob.nickName = "<b>Bob</b>";
    // Read after the screen size has changed, because the scale depends on it. The pop-up is 260
    // canvas units wide, so 260 * scale on the screen.
    const float scale = hud->PopUp->GetComponent<RectTransform>()->canvasScale();
    hud->OpenScoreboardPopUp(true, &bob, {600, 900});
    ASSERT_TRUE(hud->PlayerPopUp.has_value());
    EXPECT_EQ(hud->PlayerPopUp->actorNumber, 2);
    // The tags must appear as typed characters and not turn the name bold.
    EXPECT_EQ(hud->PopUpNameText->shownText(), "<b>Bob</b>");
    const Rect at = hud->PopUp->GetComponent<RectTransform>()->screenRect();
    EXPECT_FLOAT_EQ(at.position.x, 600.0f);  // top-left corner at the pointer
    // Screen y grows upwards, so the top edge of the pop-up is its largest y.
    EXPECT_FLOAT_EQ(at.max().y, 900.0f);
    EXPECT_FLOAT_EQ(at.size.x, 260.0f * scale);
    // Near the bottom-right corner it moves inwards, whole on the screen.
    hud->OpenScoreboardPopUp(true, &bob, {2390, 20});
    // Just 10 pixels are left to the right of the pointer and 20 below it. The box slides left
    // until its right edge is at 2400 and up until its bottom is at 0.
    const Rect edge = hud->PopUp->GetComponent<RectTransform>()->screenRect();
    EXPECT_NEAR(edge.max().x, 2400.0f, 0.01f);
    EXPECT_NEAR(edge.position.y, 0.0f, 0.01f);
    EXPECT_NE(dump().find("popup=\"<b>Bob</b>\""), std::string::npos);
    EXPECT_TRUE(engine::ui::EventSystem::of(world).Click(hud->PopUpCloseButton->gameObject()));
    EXPECT_FALSE(hud->PopUp->activeSelf());
    // Closing also forgets the player, so no later action can apply to someone whose pop-up is
    // gone.
    EXPECT_FALSE(hud->PlayerPopUp.has_value());
}

TEST_F(HudTest, ConfirmationRunsOneActionOnceAfterClosing) {
    auto& events = engine::ui::EventSystem::of(world);
    int confirmed = 0, cancelled = 0;
    // Starts as true so that the check below can pass only if the action ran and found the window
    // closed.
    bool openWhileConfirming = true;
    hud->ShowConfirmation("Leave the match?", [&] {
        ++confirmed;
        openWhileConfirming = hud->ConfirmWindow->activeSelf();
    });
    EXPECT_EQ(hud->ConfirmText->text(), "Leave the match?");
    ASSERT_TRUE(events.Click(hud->ConfirmButton->gameObject()));
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(openWhileConfirming);
    EXPECT_FALSE(events.Click(hud->ConfirmButton->gameObject()));  // closed: nothing to press
    // A second window replaces the first one's actions; cancel runs only its own.
    hud->ShowConfirmation("A", [&] { confirmed += 10; });
    hud->ShowConfirmation(
        "B", [&] { confirmed += 100; }, [&] { ++cancelled; });
    ASSERT_TRUE(events.Click(hud->CancelButton->gameObject()));
    // The action of "A" would have made this 11 and that of "B" 101. Staying at 1 shows that
    // neither ran.
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 1);
    // An action may open the window again.
    hud->ShowConfirmation("again?", [&] { hud->ShowConfirmation("sure?", [&] { ++confirmed; }); });
    ASSERT_TRUE(events.Click(hud->ConfirmButton->gameObject()));
    // The window closes before its action runs. In the other order, closing would also hide the
    // question that the action has just opened.
    EXPECT_TRUE(hud->ConfirmWindow->activeSelf());
    EXPECT_EQ(hud->ConfirmText->text(), "sure?");
}

TEST_F(HudTest, BlackScreenFadesOnUnscaledTimeAndReportsTheEnd) {
    int done = 0;
    world.time().timeScale = 0.0f;  // a paused game still fades out of a match
    hud->FadeBlackScreen(1.0f, 1.0f, [&] { ++done; });
    world.stepFor(0.5f);
    // Half of a one-second fade from 0 to 1; the tolerance allows for time advancing in whole
    // frames.
    EXPECT_NEAR(hud->BlackScreen->alpha, 0.5f, 0.05f);
    EXPECT_EQ(done, 0);
    // Brings the total to 1.1 s, just past the end of the fade, so the callback has run, and once
    // only.
    world.stepFor(0.6f);
    EXPECT_FLOAT_EQ(hud->BlackScreen->alpha, 1.0f);
    EXPECT_EQ(done, 1);
    // The callback may be left out.
    hud->FadeBlackScreen(0.0f, 1.0f);
    world.stepFor(0.3f);
    hud->SetBlackScreen(0.25f);  // stops the fade where it is set
    // After 0.3 s the fade to 0 still had 0.7 s to go. A full second more would have finished it,
    // so an alpha of 0.25 proves it was stopped.
    world.stepFor(1.0f);
    EXPECT_FLOAT_EQ(hud->BlackScreen->alpha, 0.25f);
}

// Every element of the frame lies on the screen and the menu's buttons do not cover each
// other, on the reference screen, a desktop and a wide phone.
TEST_F(HudTest, LayoutFitsOnPhoneAndDesktopScreens) {
    // Turned on together, so that the layout is measured with both menus, the confirmation window
    // and the notices all up.
    for (engine::GameObject* hidden :
         {hud->TopMenu.get(), hud->BottomMenu.get(), hud->ConfirmWindow.get(),
          hud->AutoTeamUI.get(), hud->KillCamUI.get(), hud->LocalKillNotice.get()})
        hidden->SetActive(true);
    for (engine::ui::Button* b : {hud->ChangeTeamButton.get(), hud->SuicideButton.get()})
        b->gameObject().SetActive(true);
    // The first two sizes share the 16:9 shape, 2400x1080 is wider and 2048x1536 is narrower, so
    // the layout is stretched both ways.
    for (Vector2 screen :
         {Vector2{1280, 720}, Vector2{1920, 1080}, Vector2{2400, 1080}, Vector2{2048, 1536}}) {
        Screen::of(world) = {screen.x, screen.y};
        SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y);
        net::Player far;
        far.nickName = "Far";
        // Opened again for each size with the pointer in the bottom-right corner, where the pop-up
        // has to move inwards on both axes.
        hud->OpenScoreboardPopUp(true, &far, {screen.x, 0});
        const nlohmann::json all = engine::ui::DumpUiJson(world);
        std::vector<std::pair<std::string, Rect>> bottomButtons;
        for (const auto& e : all) {
            const Rect r{{e["rect"]["x"], e["rect"]["y"]}, {e["rect"]["w"], e["rect"]["h"]}};
            const std::string path = e["path"];
            // The 0.01 here and below absorbs rounding from the canvas scale.
            EXPECT_GE(r.position.x, -0.01f) << path;
            EXPECT_GE(r.position.y, -0.01f) << path;
            EXPECT_LE(r.max().x, screen.x + 0.01f) << path;
            EXPECT_LE(r.max().y, screen.y + 0.01f) << path;
            if (e["kind"] == "Button" && path.starts_with("RoomHUD/Menu/Bottom/"))
                bottomButtons.emplace_back(path, r);
        }
        // Guards the loops below: with an empty list they would compare nothing and pass.
        ASSERT_EQ(bottomButtons.size(), 6u);
        // Starting `j` after `i` visits each pair once, 15 pairs for six buttons.
        for (std::size_t i = 0; i < bottomButtons.size(); ++i)
            for (std::size_t j = i + 1; j < bottomButtons.size(); ++j) {
                const Rect& p = bottomButtons[i].second;
                const Rect& q = bottomButtons[j].second;
                // Two rectangles are apart if one ends before the other begins on either axis.
                // Touching counts as apart: spans 0 to 100 and 100 to 200 pass.
                const bool apart = p.max().x <= q.position.x || q.max().x <= p.position.x ||
                                   p.max().y <= q.position.y || q.max().y <= p.position.y;
                EXPECT_TRUE(apart) << bottomButtons[i].first << " and " << bottomButtons[j].first;
            }
    }
}

// A stand-in for the match layer's local kill notice: what it was asked to show.
struct NoticeDouble : engine::Behaviour, kx_LocalKillDisplay {
    // One line per call in the order received. The prefix "kill " tells a single notice from a
    // list entry, which is a name and a value.
    std::vector<std::string> shown;
    void ShowIndividual(const KillInfo& info) override { shown.push_back("kill " + info.Killed); }
    void ShowListEntry(std::string_view name, std::string_view value) override {
        shown.push_back(std::string(name) + " " + std::string(value));
    }
};

TEST_F(HudTest, LocalKillsGoToTheNoticeOrToNewListEntriesOnTop) {
    KillInfo info{"Ann", "Bob", "Rifle", true};
    hud->SetLocalKillFeed(info, LocalKillsShowMode::Queqe);  // no notice behaviour yet
    // A missing notice is reported as a warning and the kill is not shown, so a HUD without one
    // keeps working.
    EXPECT_TRUE(world.log().contains(engine::LogLevel::Warning, "no local kill notice"));
    // Added after the HUD was created; the next kill finds it through the kx_LocalKillDisplay
    // interface.
    auto& notice = hud->LocalKillNotice->AddComponent<NoticeDouble>();
    hud->SetLocalKillFeed(info, LocalKillsShowMode::Queqe);
    EXPECT_EQ(notice.shown, (std::vector<std::string>{"kill Bob"}));

    // Registered under the template name the HUD uses for list entries, so that every row it
    // creates carries a double that can be read back.
    world.scenes().addPrefab(hud->LocalKillListTemplate, [](engine::GameObject& root) {
        root.AddComponent<RectTransform>();
        root.AddComponent<NoticeDouble>();
    });
    // This kill is a head shot and makes two rows, the kill and its bonus. The next one is not and
    // makes a single row, three in all.
    hud->SetLocalKillFeed(info, LocalKillsShowMode::List);
    hud->SetLocalKillFeed({"Ann", "Cid", "Rifle", false}, LocalKillsShowMode::List);
    // Top first: the latest kill, then the head shot's kill above its bonus.
    std::vector<std::string> rows;
    // Walks the panel's children in order, which is the order from top to bottom.
    for (engine::Transform* row : hud->LocalKillListPanel->transform().children())
        for (const std::string& line : row->gameObject().GetComponent<NoticeDouble>()->shown)
            rows.push_back(line);
    // The expected scores come from the game data, so changing the rewards does not break the
    // test.
    const kx_GameData::ScoreRewards r = kx_GameData::Instance()->ScoreReward;
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Cid " + std::to_string(r.ScorePerKill),
                        "Bob " + std::to_string(r.ScorePerKill),
                        "HeadShot Bonus " + std::to_string(r.ScorePerHeadShot),
                    }));
}

// `Instance` answers for the world whose scope is active, so destroying one world's HUD must leave
// the other's in place.
TEST(HudWorlds, EachWorldFindsItsOwnHud) {
    engine::World a(engine::WorldOptions::ForTest("hud-a"));
    engine::World b(engine::WorldOptions::ForTest("hud-b"));
    kx_UIReferences& hudA = kx_UIReferences::Create(a);
    kx_UIReferences& hudB = kx_UIReferences::Create(b);
    {
        engine::World::Scope scope(a);
        EXPECT_EQ(kx_UIReferences::Instance(), &hudA);
        // Takes effect at once, so the next line can expect null without stepping the world.
        engine::DestroyImmediate(&hudA.gameObject());
        EXPECT_EQ(kx_UIReferences::Instance(), nullptr);
    }
    // Opened after the scope of `a` has ended, so `b` is now the current world.
    engine::World::Scope scope(b);
    EXPECT_EQ(kx_UIReferences::Instance(), &hudB);
}

}  // namespace

// Guns ask for the crosshair every frame: the one that woke first answers, a destroyed one
// hands over to another that is still there, and a World without one answers none.
TEST(Crosshair, TheFirstAwakeAnswersAndADestroyedOneHandsOver) {
    engine::World world{engine::WorldOptions::ForTest("crosshair")};
    engine::World::Scope scope{world};
    EXPECT_EQ(kx_Crosshair::Instance(), nullptr);
    auto& first = engine::GameObject::Create(world, "First").AddComponent<kx_Crosshair>();
    auto& second = engine::GameObject::Create(world, "Second").AddComponent<kx_Crosshair>();
    // Gives both crosshairs a frame to wake, in the order they were created.
    world.stepFrames(1);
    EXPECT_EQ(kx_Crosshair::Instance(), &first);
    engine::Destroy(&first.gameObject());
    world.stepFrames(1);
    EXPECT_EQ(kx_Crosshair::Instance(), &second) << "after the first was destroyed";
    // Created while the second is in charge, and must not take over from it just by waking.
    auto& third = engine::GameObject::Create(world, "Third").AddComponent<kx_Crosshair>();
    world.stepFrames(1);
    engine::Destroy(&second.gameObject());
    // Checked before the world steps: a crosshair already marked for destruction must not be
    // handed to a gun in that same frame.
    EXPECT_EQ(kx_Crosshair::Instance(), &third) << "while the second is being destroyed";
    world.stepFrames(1);
    EXPECT_EQ(kx_Crosshair::Instance(), &third);
    engine::Destroy(&third.gameObject());
    world.stepFrames(1);
    // With the last one gone the answer is null again, not a pointer to a destroyed object.
    EXPECT_EQ(kx_Crosshair::Instance(), nullptr);
}
