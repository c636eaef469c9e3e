// The machine's scenes on the simulated clock: a spin from the button to the end of its
// splashes, free spins running on their own, the double-up game, the shop, the stored
// balance, the dialogs and the scene changes.
#include "platform/engine/scene.h"

#include <gtest/gtest.h>

#include "platform/engine/audio.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/event_system.h"
#include "slots/qe_setting.h"
#include "slots/scene_intro.h"
#include "slots/scene_lobby.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_game.h"
#include "slots/slot_scenes.h"
#include "slots/slot_sound.h"
#include "slots/ui_double_game.h"
#include "slots/uisg_message.h"
#include "slots/uisg_option.h"
#include "slots/uisg_pay_table.h"
#include "slots/uisg_shop.h"
#include "slots/uisg_splash.h"
#include "tests/slots/machine_fixture.h"
#include "tests/slots/slot_world.h"

using namespace Korvo::Slots;
using namespace slots_test;

namespace {

// Reels 1-3 and 5 hold only A, reel 4 only scatters: every spin pays A A A on the middle
// line (10 per line bet) and awards 8 free spins.
SlotMachineDef scatterMachine() {
    SlotMachineDef m = fixtureMachine();
    // Clearing every frequency first means a symbol can land only where one is set below; the rest
    // of the fixture's definition stays as it is.
    for (auto& s : m.Symbols) s.frequency.fill(0);
    m.Symbols[A].frequency = {1, 1, 1, 0, 1};
    // Frequencies are indexed by reel from 0, so index 3 is reel 4. A has 0 there, which leaves
    // the scatter as the only symbol that can land on it.
    m.Symbols[S].frequency[3] = 1;
    return m;
}

// Only C, which pays nothing.
SlotMachineDef losingMachine() {
    SlotMachineDef m = fixtureMachine();
    for (auto& s : m.Symbols) s.frequency.fill(0);
    // With one symbol on every reel the draw cannot change the outcome, so the balance moves by
    // the bet alone.
    m.Symbols[C].frequency.fill(1);
    return m;
}

// A A A B B on every line: 10 per line bet, no free spins.
SlotMachineDef winningMachine() {
    SlotMachineDef m = fixtureMachine();
    for (auto& s : m.Symbols) s.frequency.fill(0);
    m.Symbols[A].frequency = {1, 1, 1, 0, 0};
    // The two frequency rows complement each other: each reel has exactly one possible symbol, so
    // the result is fixed whatever the generator draws.
    m.Symbols[B].frequency = {0, 0, 0, 1, 1};
    return m;
}

// Each test gets its own world, store and audio log through w. A test writes the preferences it
// needs first, then opens a machine; scene() and game() dereference the scene's singletons, so
// they are for use after that.
class SlotScene : public ::testing::Test {
  protected:
    SceneSlotGame& scene() { return *SceneSlotGame::instance(); }
    SlotGame& game() { return *SlotGame::instance(); }
    // The clips played on the machine's one-shot sources, oldest first.
    std::vector<std::string> played() {
        std::vector<std::string> out;
        // Other kinds of audio event are skipped, so a test can compare the whole list exactly
        // even though music is playing.
        for (const auto& e : engine::AudioLog::of(w.world).events())
            if (e.kind == engine::AudioEvent::Kind::PlayOneShot) out.push_back(e.clip);
        return out;
    }
    // Both flags are needed: InSpin drops as soon as the spin is scored, while the win display and
    // splashes still run under InResult.
    bool idle() { return !game().InSpin && !game().InResult; }

    SlotWorld w;
};

TEST_F(SlotScene, ASpinFromTheButtonToTheEndOfItsSplashes) {
    w.prefs->setInt("MusicVolume", 100);
    // The balance must be in the store before the machine opens, because it is read then; 500 also
    // differs from the first-run balance of 2000, so a default taken by mistake would show.
    w.prefs->setFloat("Credit", 500.f);
    w.openMachine(scatterMachine());
    EXPECT_FLOAT_EQ(game().Gold, 500.f) << "the machine plays with the stored balance";
    EXPECT_FALSE(scene().doubleButtonVisible());
    // What the scene shows at splash end (the series' first free spin starts that frame).
    bool buttonsAtEnd = false, doubleAtEnd = false;
    std::string infoAtEnd;
    // The scene's own handler is kept and called first, since replacing it outright would cut off
    // the scene's reaction. The values are sampled inside the callback because the free spin that
    // starts in the same frame changes the scene again before stepUntil returns.
    auto sceneEnd = game().SplashEndCallback;
    game().SplashEndCallback = [&] {
        sceneEnd();
        buttonsAtEnd = scene().buttonsEnabled();
        doubleAtEnd = scene().doubleButtonVisible();
        infoAtEnd = scene().infoText->text();
    };

    scene().OnButtonSpin();
    // One line at a line bet of 1 costs 1, so 500 becomes 499 at once, before any frame has run.
    EXPECT_FLOAT_EQ(game().Gold, 499.f);
    EXPECT_FLOAT_EQ(w.prefs->getFloat("Credit"), 499.f) << "stored at the spin's start";
    EXPECT_FALSE(scene().buttonsEnabled());
    EXPECT_EQ(played(), std::vector<std::string>{"Button"});

    // The reels stop one by one, each with its sound; then the spin is scored.
    ASSERT_TRUE(w.world.stepUntil([&] { return !game().InSpin; }, 20.f));
    EXPECT_EQ(
        engine::AudioLog::of(w.world).count(engine::AudioEvent::Kind::PlayOneShot, "ReelStop"), 5u);
    // 499 after the charge plus 10 for A A A on the single active line gives 509.
    EXPECT_FLOAT_EQ(game().Gold, 509.f);
    EXPECT_FLOAT_EQ(w.prefs->getFloat("Credit"), 509.f) << "stored at the spin's end";
    EXPECT_EQ(scene().infoText->text(), "Win 1 Lines ");

    // The win display runs first (1.2 s for the one line), then the free-spin splash
    // stays 1.6 s and the machine goes on half a second after it hides.
    ASSERT_TRUE(w.world.stepUntil([&] { return UISGSplash::instance()->visible; }, 3.f));
    const double shownAt = w.world.time().time;
    EXPECT_EQ(UISGSplash::instance()->text->text(), "<color=yellow>8</color>");
    EXPECT_EQ(UISGSplash::instance()->subText->text(), "Free Spins Won !");
    EXPECT_TRUE(scene().freeSpinBackgroundVisible());
    EXPECT_EQ(played().back(), "Splash");
    ASSERT_TRUE(w.world.stepUntil([&] { return !UISGSplash::instance()->visible; }, 3.f));
    // The clock advances in whole frames, so times are compared with a small tolerance instead of
    // exactly.
    EXPECT_NEAR(w.world.time().time - shownAt, 1.6, 0.05);
    // infoAtEnd starts empty and is filled only by the callback above, so it doubles as the sign
    // that the splashes have ended. The 1.6 s of the splash plus the half second after it give the
    // 2.1 s checked next.
    ASSERT_TRUE(w.world.stepUntil([&] { return !infoAtEnd.empty(); }, 3.f));
    EXPECT_NEAR(w.world.time().time - shownAt, 2.1, 0.05);

    // Splash end: the buttons come back and the series' first free spin is announced.
    EXPECT_TRUE(buttonsAtEnd);
    EXPECT_EQ(infoAtEnd, "Free Spin 1 of 8");
    EXPECT_TRUE(doubleAtEnd);
    // ... and the free spin starts by itself, free of charge.
    EXPECT_TRUE(game().InSpin);
    EXPECT_FLOAT_EQ(game().Gold, 509.f);
    EXPECT_EQ(scene().infoText->text(), "Free Spin 1 of 8");
}

TEST_F(SlotScene, FreeSpinsRunOnTheirOwnWithoutChargingEvenWithNoGoldLeft) {
    // Reel 4 holds only scatters, the others only C: every spin awards 8 free spins and
    // pays nothing, so after the one paid spin the balance stays at 0.
    SlotMachineDef m = losingMachine();
    // C must leave reel 4 too, or it could still be drawn there and a spin might show fewer than
    // three scatters.
    m.Symbols[C].frequency[3] = 0;
    m.Symbols[S].frequency[3] = 1;
    w.openMachine(m);
    // Exactly one bet: the first spin takes it all. If a later free spin were charged or checked
    // for gold, it would be refused and the message would appear.
    game().Gold = 1;
    scene().OnButtonSpin();
    ASSERT_TRUE(w.world.stepUntil([&] { return game().gameResult.FreeSpinCount >= 4; }, 120.f));
    EXPECT_FLOAT_EQ(game().Gold, 0.f);
    EXPECT_FALSE(UISGMessage::instance()->visible);
    // Each award adds 8 to the total (8, 16, 24 and so on), so the remainder is 0 at whatever
    // point of the series the wait above ended.
    EXPECT_EQ(game().gameResult.FreeSpinTotalCount % 8, 0);
}

TEST_F(SlotScene, NotEnoughGoldAsksForMore) {
    w.openMachine(losingMachine());
    // Zero is below the smallest bet, so the spin is refused inside the button handler and the
    // message can be checked without stepping the world.
    game().Gold = 0;
    scene().OnButtonSpin();
    UISGMessage& message = *UISGMessage::instance();
    EXPECT_TRUE(message.visible);
    EXPECT_EQ(message.title->text(), "Error");
    EXPECT_EQ(message.message->text(), "Not enough gold.");
    // uiState is 1 while the dialog is open and has to return to 0 when it closes.
    EXPECT_EQ(SceneSlotGame::uiState(), 1);
    message.OnButtonOk();
    EXPECT_FALSE(message.visible);
    EXPECT_EQ(SceneSlotGame::uiState(), 0);
}

TEST_F(SlotScene, ASecondSpinDuringASpinIsRefused) {
    w.openMachine(losingMachine());
    scene().OnButtonSpin();
    // No frame runs between the two presses, so the first spin is certain to be still in progress.
    scene().OnButtonSpin();
    EXPECT_EQ(UISGMessage::instance()->message->text(), "Slot is in spin now.");
}

TEST_F(SlotScene, AutomaticSpinsStopWhenTheGoldRunsOut) {
    w.openMachine(losingMachine());
    game().Gold = 3;
    scene().AutoSpinToggled(true);
    // The gold falls below 1 when the last of the three paid spins starts, so idle() is also
    // needed to wait for that spin to finish.
    ASSERT_TRUE(w.world.stepUntil([&] { return game().Gold < 1 && idle(); }, 60.f));
    // These two seconds give automatic play time to try a fourth spin; without them the test could
    // end before a message had the chance to appear.
    w.world.stepFor(2.f);
    EXPECT_FLOAT_EQ(game().Gold, 0.f);
    EXPECT_FALSE(UISGMessage::instance()->visible) << "automatic play stops quietly";
}

// Plays the double-up game after one winning spin (GameWin 10); `guess` picks the
// colour to name for each centre card.
class DoubleUp : public SlotScene {
  protected:
    // Leaves the double-up dialog open with a stake of 30, which is already part of the gold. The
    // max-line button has to come before the spin, because the stake relies on all three lines
    // paying. The ASSERT macros return from this helper only, not from the calling test.
    void winOnce() {
        w.openMachine(winningMachine());
        scene().OnButtonMaxLine();
        scene().OnButtonSpin();
        ASSERT_TRUE(w.world.stepUntil([&] { return idle(); }, 30.f));
        ASSERT_TRUE(scene().doubleButtonVisible());
        ASSERT_FLOAT_EQ(game().gameResult.GameWin, 30.f);  // 3 lines x 10
        scene().OnButtonDouble();
        dbl = UIDoubleGame::instance();
        ASSERT_TRUE(dbl->visible);
        EXPECT_EQ(SceneSlotGame::uiState(), 1);
    }
    // Also ends when the dialog closes, so a game that is already over does not run into the time
    // limit. A caller that needs another guess therefore checks InputEnabled itself.
    void waitForInput() {
        ASSERT_TRUE(w.world.stepUntil([&] { return dbl->InputEnabled || !dbl->visible; }, 5.f));
    }
    UIDoubleGame* dbl = nullptr;
};

TEST_F(DoubleUp, FiveRightColoursMultiplyTheWinBy32) {
    winOnce();
    const float goldBefore = game().Gold;
    EXPECT_EQ(dbl->titleText->text(), "Win <color=yellow>30.0</color> Credits");
    EXPECT_EQ(dbl->doubleText->text(), "Double to \n<color=yellow>60.0</color> credits");
    std::set<int> seen;
    // Each right colour doubles the stake: 30, 60, 120, 240, 480, 960. The fifth one ends the game
    // by itself, without the take button.
    for (int round = 0; round < 5; ++round) {
        waitForInput();
        ASSERT_TRUE(dbl->InputEnabled) << "round " << round;
        EXPECT_FALSE(dbl->CardCenter->FrontSide) << "the card to guess is hidden";
        seen.insert(dbl->CardCenter->Index());
        // Button 0 names red and 1 names black, so reading the hidden card always yields the right
        // guess.
        dbl->OnButtonColor(dbl->CardCenter->IsRed() ? 0 : 1);
        dbl->OnButtonColor(0);  // ignored while the result shows
        // One step per round shows that the second press was not counted; a counted press would
        // give round + 2.
        EXPECT_EQ(dbl->SelectCount, round + 1);
    }
    // The set keeps distinct card indexes, so a card dealt twice would leave fewer than five.
    EXPECT_EQ(seen.size(), 5u) << "every round deals a new card";
    ASSERT_TRUE(w.world.stepUntil([&] { return !dbl->visible; }, 5.f));
    EXPECT_FLOAT_EQ(dbl->CoinWins, 30.f * 32.f);
    EXPECT_EQ(dbl->doubleText->text(), "");
    // The 30 was credited when the spin was scored, so the dialog adds only the difference: 960 -
    // 30 = 930, or 31 times the stake.
    EXPECT_FLOAT_EQ(game().Gold, goldBefore + 30.f * 31.f);
    EXPECT_FLOAT_EQ(game().gameResult.GameWin, 30.f * 32.f);
    EXPECT_FLOAT_EQ(w.prefs->getFloat("Credit"), game().Gold);
    EXPECT_FALSE(scene().doubleButtonVisible());
    EXPECT_EQ(SceneSlotGame::uiState(), 0);
    // The winning machine awards no free spins, so no splash of the spin adds to this count; the
    // five come from the five guesses.
    EXPECT_EQ(engine::AudioLog::of(w.world).count(engine::AudioEvent::Kind::PlayOneShot, "Splash"),
              5u)
        << "a correct guess sounds";
    // The first card arrives with the opening and each of the other four rounds moves a new one
    // in, hence one Show and four Moves.
    EXPECT_EQ(dbl->animations, (std::vector<std::string>{"Show", "Move", "Move", "Move", "Move"}));
}

TEST_F(DoubleUp, OneWrongGuessLosesTheWholeStake) {
    winOnce();
    const float goldBefore = game().Gold;
    waitForInput();
    // A right suit first (x4), then a wrong colour.
    dbl->OnButtonSuit(dbl->CardCenter->Symbol);
    waitForInput();
    EXPECT_FLOAT_EQ(dbl->CoinWins, 120.f);
    // The arguments are swapped compared with a right guess, so this names the wrong colour for
    // either card.
    dbl->OnButtonColor(dbl->CardCenter->IsRed() ? 1 : 0);
    ASSERT_TRUE(w.world.stepUntil([&] { return !dbl->visible; }, 5.f));
    EXPECT_FLOAT_EQ(dbl->CoinWins, 0.f);
    // Only the 30 credited by the spin is taken back. The 90 gained by the suit existed in the
    // dialog alone and never reached the gold.
    EXPECT_FLOAT_EQ(game().Gold, goldBefore - 30.f);
    EXPECT_FLOAT_EQ(game().gameResult.GameWin, 0.f);
}

TEST_F(DoubleUp, TakingKeepsWhatIsWon) {
    winOnce();
    const float goldBefore = game().Gold;
    waitForInput();
    dbl->OnButtonColor(dbl->CardCenter->IsRed() ? 0 : 1);
    waitForInput();
    dbl->OnButtonTake();
    EXPECT_FALSE(dbl->visible);
    // One right colour makes 60 of the 30, and taking it credits the 30 that the gold does not
    // hold yet. The dialog closes within the call, so nothing is stepped here.
    EXPECT_FLOAT_EQ(game().Gold, goldBefore + 30.f);
    EXPECT_EQ(dbl->animations.back(), "Hide");
}

TEST_F(SlotScene, AShopPurchaseWhileTheMachineIsOpenIsKeptAfterTheNextSpin) {
    w.openMachine(losingMachine());
    const float gold = game().Gold;
    scene().OnButtonShop();
    UISGShop& shop = *UISGShop::instance();
    EXPECT_EQ(shop.rows[0].LabelGold->text(), "300,000");
    EXPECT_EQ(shop.rows[0].LabelBonus->text(), "30 % Bonus");
    EXPECT_EQ(shop.rows[5].LabelTotal->text(), "1,530");
    shop.OnButtonBuy();  // nothing chosen: nothing happens
    EXPECT_TRUE(shop.visible);
    shop.OnToggle(5, true);
    shop.OnButtonBuy();
    EXPECT_FALSE(shop.visible);
    EXPECT_FLOAT_EQ(game().Gold, gold + 1530.f);
    EXPECT_FLOAT_EQ(w.prefs->getFloat("Credit"), gold + 1530.f);
    scene().OnButtonSpin();
    ASSERT_TRUE(w.world.stepUntil([&] { return idle(); }, 30.f));
    // Each spin writes the game's own gold to the store. Had the purchase reached only the store,
    // this spin would have overwritten it with the old balance; instead just the bet of 1 is
    // missing.
    EXPECT_FLOAT_EQ(w.prefs->getFloat("Credit"), gold + 1530.f - 1.f);
}

TEST_F(SlotScene, TheBackKeyClosesTheShopWithoutAskingToQuit) {
    w.openMachine(losingMachine());
    scene().OnButtonShop();
    engine::Input::of(w.world).scripted().tap(engine::KeyCode::Escape);
    // The extra frames let the tap arrive and would also reveal the same key press reaching the
    // scene, which would then open its quit question.
    w.world.stepFrames(3);
    EXPECT_FALSE(UISGShop::instance()->visible);
    EXPECT_FALSE(UISGMessage::instance()->visible);
    EXPECT_EQ(SceneSlotGame::uiState(), 0);
}

TEST_F(SlotScene, PayTableListsNormalSymbolsAndLines) {
    w.openMachine(fixtureMachine());
    scene().OnButtonPayTable();
    UISGPayTable& table = *UISGPayTable::instance();
    // The wild and scatter symbols of the fixture get no row here.
    ASSERT_EQ(table.symbolRows.size(), 3u);       // A, B, C
    EXPECT_EQ(table.symbolRows[0].texts[0], "");  // two A pay nothing
    // Index i holds the pay for i + 2 matches, so texts[1] is three of a kind and texts[3] is
    // five.
    EXPECT_EQ(table.symbolRows[0].texts[1], "3 = 10");
    EXPECT_EQ(table.symbolRows[0].texts[3], "5 = 100");
    ASSERT_EQ(table.lineRows.size(), 3u);
    EXPECT_FLOAT_EQ(table.lineRows[0].y, 3 * 125.f);
    EXPECT_EQ(table.lineRows[1].rows, std::vector<int>(5, 0));
}

TEST_F(SlotScene, TheBackKeyAsksBeforeQuitting) {
    w.openMachine(losingMachine());
    // With no dialog open, the key goes to the scene itself, unlike in the shop test.
    engine::Input::of(w.world).scripted().tap(engine::KeyCode::Escape);
    w.world.stepFrames(2);
    UISGMessage& message = *UISGMessage::instance();
    ASSERT_TRUE(message.visible);
    EXPECT_EQ(message.title->text(), "Quit");
    EXPECT_EQ(message.message->text(), "Do you want to quit this program ?");
    EXPECT_TRUE(message.cancelButton->gameObject().activeSelf());
    message.OnButtonCancel();
    EXPECT_FALSE(w.world.isQuitting);
    // Asking again after a cancel checks that the first answer left the key working, and that only
    // Ok sets isQuitting.
    engine::Input::of(w.world).scripted().tap(engine::KeyCode::Escape);
    w.world.stepFrames(2);
    message.OnButtonOk();
    EXPECT_TRUE(w.world.isQuitting);
}

TEST(SlotScenes, IntroFadesInAndLeadsToTheLobbyThenTheMachine) {
    SlotWorld w;
    ASSERT_TRUE(w.world.scenes().loadSceneNow(kIntroScene));
    w.world.stepFor(1.5f);
    auto* intro = engine::FindObjectOfType<SceneIntro>();
    ASSERT_TRUE(intro);
    EXPECT_NEAR(intro->fade, 0.5f, 0.05f);
    ASSERT_TRUE(
        w.world.stepUntil([&] { return w.world.scenes().activeSceneName() == kLobbyScene; }, 2.f));
    // The scene is active by name at this point; one more step lets its components start before
    // the lobby's text is read.
    w.world.step();
    ASSERT_TRUE(SceneLobby::instance());
    // Nothing was stored beforehand, so this is the first-run balance of 2000 in display format.
    EXPECT_EQ(SceneLobby::instance()->goldText->text(), "2,000.00");
    SceneLobby::instance()->OnButtonSlot();
    w.world.stepFrames(2);
    EXPECT_EQ(w.world.scenes().activeSceneName(), kSlotGameScene);
    // The authored machine: five reels, three rows, 25 lines.
    ASSERT_TRUE(SlotGame::instance());
    EXPECT_EQ(SlotGame::instance()->Reels.size(), 5u);
    EXPECT_EQ(SlotGame::instance()->Lines.size(), 25u);
    // The count is taken after three scenes: zero would mean a load destroyed the settings, and
    // more than one that a scene added its own copy.
    EXPECT_EQ(engine::FindObjectsOfType<QeSetting>().size(), 1u)
        << "the settings survive scene loads";
}

TEST(SlotScenes, ARefusedMachineLeavesTheSceneIdleWithAMessage) {
    SlotWorld w;
    // A null definition stands for a machine that was refused. The scene object must still exist,
    // since it has to show the message.
    Korvo::Slots::buildSlotGameSceneWith(w.world, nullptr);
    w.world.step();
    SceneSlotGame& scene = *SceneSlotGame::instance();
    EXPECT_FALSE(scene.buttonsEnabled());
    EXPECT_EQ(UISGMessage::instance()->message->text(), "The slot machine could not be loaded.");
    // There is no check after this call; the test passes if the handler returns without touching a
    // machine.
    scene.OnButtonSpin();  // no machine: nothing happens
}

}  // namespace

namespace {

TEST_F(SlotScene, TheOptionTogglesSilenceSoundAndMusicAndAreStored) {
    w.openMachine(losingMachine());
    SlotSound& sound = *SlotSound::instance();
    EXPECT_TRUE(sound.music->isPlaying());
    scene().OnButtonOption();
    UISGOption& option = *UISGOption::instance();
    // The toggles mean "off": true silences and stores 0, false brings the sound back.
    option.OnMusicToggle(true);
    option.OnSoundToggle(true);
    EXPECT_FALSE(sound.music->isPlaying());
    // The fallback of -1 tells a stored 0 apart from a key that was never written.
    EXPECT_EQ(w.prefs->getInt("MusicVolume", -1), 0);
    EXPECT_EQ(w.prefs->getInt("SoundVolume", -1), 0);
    // Clearing the log drops the clips played before muting, so the empty list below speaks only
    // for the press that follows.
    engine::AudioLog::of(w.world).clear();
    scene().OnButtonLines();
    EXPECT_TRUE(played().empty());
    option.OnMusicToggle(false);
    EXPECT_TRUE(sound.music->isPlaying());
    // One source per sound, used in turn.
    option.OnSoundToggle(false);
    const int first = sound.nextSource;
    scene().OnButtonLines();
    scene().OnButtonLines();
    // The index wraps at the end of the sources: starting from the last one, two presses lead to
    // index 1.
    EXPECT_EQ(sound.nextSource, (first + 2) % SlotSound::kSourceCount);
    // The second press went to the following source, so this one played the clip just once.
    EXPECT_EQ(sound.sources[first]->playCount("Button"), 1u);
    option.OnButtonMenu();
    w.world.stepFrames(2);
    EXPECT_EQ(w.world.scenes().activeSceneName(), kLobbyScene);
}

}  // namespace

namespace {

// Clicks go by widget path through the event system, so this covers what direct handler calls
// skip: that each widget is wired to its handler, can be reached and is not covered by a dialog.
// Click returns false when the press does not get through.
TEST_F(SlotScene, ThePlayerPlaysThroughTheWidgets) {
    w.openMachine(winningMachine());
    auto& events = engine::ui::EventSystem::of(w.world);
    ASSERT_TRUE(events.Click("Canvas/SceneSlotGame/ButtonMaxLine"));
    EXPECT_EQ(scene().linesText->text(), "3");
    ASSERT_TRUE(events.Click("Canvas/SceneSlotGame/ButtonSpin"));
    EXPECT_TRUE(game().InSpin);
    EXPECT_FALSE(scene().spinButton->IsInteractable());
    ASSERT_TRUE(w.world.stepUntil([&] { return idle(); }, 30.f));
    ASSERT_TRUE(events.Click("Canvas/SceneSlotGame/ButtonDouble"));
    UIDoubleGame& dbl = *UIDoubleGame::instance();
    ASSERT_TRUE(dbl.visible);
    EXPECT_FALSE(events.Click("Canvas/SceneSlotGame/ButtonSpin"))
        << "the dialog covers the machine";
    ASSERT_TRUE(w.world.stepUntil([&] { return dbl.InputEnabled; }, 2.f));
    ASSERT_TRUE(events.Click("Dialogs/UIDoubleGame/Window/ButtonTake"));
    EXPECT_FALSE(dbl.visible);
    EXPECT_FALSE(scene().doubleButtonVisible());
    // The shop's packs are toggles; "Buy" takes the chosen one.
    ASSERT_TRUE(events.Click("Canvas/SceneSlotGame/ButtonShop"));
    // Read after the double-up dialog has closed, so the difference below comes from the purchase
    // alone.
    const float gold = game().Gold;
    ASSERT_TRUE(events.Click("Dialogs/UISGShop/Window/shopitem0[3]"));
    ASSERT_TRUE(events.Click("Dialogs/UISGShop/Window/Buy"));
    EXPECT_FLOAT_EQ(game().Gold, gold + 13200.f);
}

}  // namespace
