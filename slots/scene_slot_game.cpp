// The machine scene's button handlers, per-frame control and the reel engine's callbacks.
#include "slots/scene_slot_game.h"

#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "slots/number_format.h"
#include "slots/qe_setting.h"
#include "slots/slot_game.h"
#include "slots/slot_sound.h"
#include "slots/slot_ui.h"
#include "slots/ui_double_game.h"
#include "slots/uisg_message.h"
#include "slots/uisg_option.h"
#include "slots/uisg_pay_table.h"
#include "slots/uisg_shop.h"
#include "slots/uisg_splash.h"

namespace Korvo::Slots {

namespace {
// Connects the machine's buttons, texts and dialogs to the reel engine. A press of the spin button
// goes to SlotGame, which reports back through the callbacks set in Start; OnButtonSpin locks the
// buttons and OnSplashEnd gives them back. During play the gold is held by SlotGame, and StoreGold
// copies it to QeSetting, so code that changes it here has to call StoreGold for the change to be
// shown and saved. The dialog state and the win number are kept per world, outside the scene
// object, and outlive it.
struct SceneStatics {
    int uiState = 0;
    QeNumber Win{QeNumber::IncType::VALUE, "#,##0.00", 0, 10000000000.0, 0};
};
SceneStatics& statics() {
    static engine::WorldLocal<SceneStatics> s;  // one per world: the scene's statics
    return *s;
}
}  // namespace

int& SceneSlotGame::uiState() { return statics().uiState; }
QeNumber& SceneSlotGame::Win() { return statics().Win; }

void SceneSlotGame::ClickSound() { PlayButtonSound(); }

void SceneSlotGame::Awake() {
    claim(*this);
    engine::GameObject& root = gameObject();
    engine::Handle<SceneSlotGame> self(this);
    // Wraps a handler so that a click looks up the handle first; once the scene object is gone,
    // the click does nothing.
    auto on = [self](void (SceneSlotGame::*handler)()) {
        return [self, handler] {
            if (auto* s = self.get()) (s->*handler)();
        };
    };
    freeSpinBackground =
        &ui::AddImage(root, "FreeSpinBackground", {0, 0}, {1920, 1080}, "FreeSpinBackground");
    freeSpinBackground->raycastTarget = false;
    freeSpinBackground->gameObject().SetActive(false);
    goldText = &ui::AddText(root, "Gold", {-600, 480}, {400, 60});
    winText = &ui::AddText(root, "Win", {0, 480}, {400, 60});
    infoText = &ui::AddText(root, "Info", {600, 480}, {500, 60});
    linesText = &ui::AddText(root, "Lines", {-700, -460}, {120, 50});
    betText = &ui::AddText(root, "Bet", {-350, -460}, {120, 50});
    totalBetText = &ui::AddText(root, "TotalBet", {0, -460}, {160, 50});
    linesButton = &ui::AddButton(root, "ButtonLines", "Lines", {-700, -520}, {160, 60},
                                 on(&SceneSlotGame::OnButtonLines));
    maxLineButton = &ui::AddButton(root, "ButtonMaxLine", "Max Lines", {-520, -520}, {160, 60},
                                   on(&SceneSlotGame::OnButtonMaxLine));
    betButton = &ui::AddButton(root, "ButtonBet", "Bet", {-350, -520}, {160, 60},
                               on(&SceneSlotGame::OnButtonBet));
    spinButton = &ui::AddButton(root, "ButtonSpin", "Spin", {700, -500}, {220, 100},
                                on(&SceneSlotGame::OnButtonSpin));
    doubleButton = &ui::AddButton(root, "ButtonDouble", "Double", {450, -500}, {200, 80},
                                  on(&SceneSlotGame::OnButtonDouble));
    shopButton = &ui::AddButton(root, "ButtonShop", "Shop", {-850, 480}, {140, 60},
                                on(&SceneSlotGame::OnButtonShop));
    payTableButton = &ui::AddButton(root, "ButtonPayTable", "Pay Table", {850, 480}, {160, 60},
                                    on(&SceneSlotGame::OnButtonPayTable));
    optionButton = &ui::AddButton(root, "ButtonOption", "Options", {850, 400}, {160, 60},
                                  on(&SceneSlotGame::OnButtonOption));
    autoSpinToggle =
        &ui::AddToggle(root, "AutoSpin", "Auto", {250, -500}, {140, 60}, [self](bool isOn) {
            if (auto* s = self.get()) s->AutoSpinToggled(isOn);
        });
}

void SceneSlotGame::EnableButtons(bool enabled) {
    // The double button is missing here because it is shown or hidden by ShowDoubleButton instead.
    // The auto toggle is left out too, so automatic play can be switched off during a spin.
    for (auto* b : {&spinButton, &linesButton, &maxLineButton, &betButton, &shopButton,
                    &payTableButton, &optionButton})
        ui::SetInteractable(*b, enabled);
}

void SceneSlotGame::ShowDoubleButton(bool shown) { ui::SetShown(doubleButton, shown); }

void SceneSlotGame::ShowFreeSpinBackground(bool shown) { ui::SetShown(freeSpinBackground, shown); }

void SceneSlotGame::Start() {
    engine::Handle<SceneSlotGame> self(this);
    // Gold and Win outlive this scene object, so text callbacks from an earlier scene are removed
    // before the new ones are added.
    QeSetting::Gold().ClearUITexts();
    QeSetting::Gold().AddUIText([self](const std::string& t) {
        if (auto* s = self.get()) ui::SetText(s->goldText, t);
    });
    Win().ClearUITexts();
    Win().AddUIText([self](const std::string& t) {
        if (auto* s = self.get()) ui::SetText(s->winText, t);
    });
    uiState() = 0;
    ShowDoubleButton(false);
    ui::SetText(infoText, "");
    // A game handle set before Start is kept; the search runs only when there is none.
    if (!game) game = engine::Handle<SlotGame>(SlotGame::instance());
    if (SlotGame* g = game.get()) {
        // GoldBalance() is the target of the run, so the engine gets the true balance even while
        // the shown number is still moving towards it.
        g->Gold = static_cast<float>(QeSetting::GoldBalance());
        g->ReelStopCallback = [self](int reel) {
            if (auto* s = self.get()) s->OnReelStop(reel);
        };
        g->SpinEndCallback = [self] {
            if (auto* s = self.get()) s->OnSpinEnd();
        };
        g->SplashShowCallback = [self](int type) {
            if (auto* s = self.get()) s->OnSplashShow(type);
        };
        g->SplashEndCallback = [self] {
            if (auto* s = self.get()) s->OnSplashEnd();
        };
    } else {
        // Without an engine there is nothing to play. The handlers that need it also test the
        // handle themselves, so a direct call does no harm to the scene's state.
        EnableButtons(false);
        UISGMessage::Show("Error", "The slot machine could not be loaded.", MsgType::Ok);
    }
    if (auto* dbl = UIDoubleGame::instance())
        dbl->onFinish = [self](float delta) {
            if (auto* s = self.get()) s->OnDoubleGameEnd(delta);
        };
    RefreshTexts();
}

void SceneSlotGame::RefreshTexts() {
    SlotGame* g = game.get();
    if (!g) return;
    ui::SetText(linesText, std::to_string(g->Line));
    // This pattern has no comma, so 1234.5 shows as "1234.50" here but as "1,234.50" in the gold
    // and win texts.
    ui::SetText(betText, formatNumber(g->RealBet, "#0.00"));
    ui::SetText(totalBetText, formatNumber(g->TotalBet, "#0.00"));
    // Unlike the texts above, the win is not set at once: this gives it a new target and Update
    // runs it there.
    Win().ChangeTo(g->gameResult.GameWin);
}

void SceneSlotGame::StoreGold() {
    // The copy has to come before Save, which writes QeSetting's own target and knows nothing of
    // SlotGame; the other way round, the old balance would be stored.
    if (SlotGame* g = game.get()) QeSetting::SetGoldBalance(g->Gold);
    QeSetting::Save();
}

void SceneSlotGame::SetSpinInfo() {
    SlotGame* g = game.get();
    // Shows for example "Free Spin 3 of 10". Outside free spins the text is cleared, which also
    // removes the win line written by OnSpinEnd.
    if (g && g->gameResult.InFreeSpin())
        ui::SetText(infoText, "Free Spin " + std::to_string(g->gameResult.FreeSpinCount) + " of " +
                                  std::to_string(g->gameResult.FreeSpinTotalCount));
    else
        ui::SetText(infoText, "");
}

void SceneSlotGame::OnButtonSpin() {
    ClickSound();
    SlotGame* g = game.get();
    if (!g) return;
    // Both refusals return before anything is locked or stored, so buttons, texts and balance stay
    // as they were.
    switch (g->Spin()) {
        case SlotReturnCode::NoGold:
            UISGMessage::Show("Error", "Not enough gold.", MsgType::Ok);
            return;
        case SlotReturnCode::InSpin:
            UISGMessage::Show("Error", "Slot is in spin now.", MsgType::Ok);
            return;
        case SlotReturnCode::Success:
            break;
    }
    // The buttons stay locked until OnSplashEnd, so lines and bet cannot be changed through them
    // while the result is pending.
    EnableButtons(false);
    ShowDoubleButton(false);
    RefreshTexts();
    // The balance is saved here as Spin left it, not just at the end of the spin.
    StoreGold();
    SetSpinInfo();
}

void SceneSlotGame::OnButtonLines() {
    ClickSound();
    SlotGame* g = game.get();
    // buttonsEnabled() reads only the spin button, which stands for the group because
    // EnableButtons switches them together. The test also refuses direct calls during a spin.
    if (!g || !buttonsEnabled()) return;
    g->LineSet(g->Line + 1);
    RefreshTexts();
}

void SceneSlotGame::OnButtonMaxLine() {
    ClickSound();
    SlotGame* g = game.get();
    if (!g || !buttonsEnabled()) return;
    // Lines holds the machine's lines, so its size is the highest count to ask for.
    g->LineSet(static_cast<int>(g->Lines.size()));
    RefreshTexts();
}

void SceneSlotGame::OnButtonBet() {
    ClickSound();
    SlotGame* g = game.get();
    if (!g || !buttonsEnabled()) return;
    g->BetSet(g->Bet + 1);
    RefreshTexts();
}

void SceneSlotGame::OnButtonDouble() {
    ClickSound();
    SlotGame* g = game.get();
    // Only the shown button plays: not while spinning or with nothing won.
    if (!g || !doubleButtonVisible() || g->InSpin || g->InResult || g->gameResult.GameWin <= 0.001f)
        return;
    // The dialog gets the whole win of the spin; its outcome comes back as a difference through
    // onFinish to OnDoubleGameEnd.
    if (auto* dbl = UIDoubleGame::instance()) dbl->Open(g->gameResult.GameWin);
}

void SceneSlotGame::OnButtonShop() {
    ClickSound();
    if (auto* shop = UISGShop::instance()) shop->Open();
}

void SceneSlotGame::OnButtonPayTable() {
    ClickSound();
    if (auto* table = UISGPayTable::instance()) table->Open();
}

void SceneSlotGame::OnButtonOption() {
    ClickSound();
    if (auto* option = UISGOption::instance()) option->Open();
}

// Only the flag changes here; Update starts the spins.
void SceneSlotGame::AutoSpinToggled(bool on) { autoSpin = on; }

void SceneSlotGame::OnDoubleGameEnd(float delta) {
    SlotGame* g = game.get();
    if (!g) return;
    // The difference goes to both the gold and the win. With 1000 gold and a win of 50, a delta of
    // -50 leaves 950 and 0, a delta of 50 gives 1050 and 100.
    g->Gold += delta;
    StoreGold();
    g->gameResult.GameWin += delta;
    Win().ChangeTo(g->gameResult.GameWin);
    // Hiding the button also closes OnButtonDouble, which tests its visibility, so a win can be
    // doubled once until the next OnSplashEnd.
    ShowDoubleButton(false);
}

void SceneSlotGame::OnReelStop(int) {
    if (auto* sound = SlotSound::instance()) sound->Play(SlotSound::kReelStop);
}

void SceneSlotGame::OnSpinEnd() {
    SlotGame* g = game.get();
    if (!g) return;
    // Without a winning line the text is left alone, so a free spin count set at the start of the
    // spin stays visible.
    if (!g->gameResult.Wins.empty())
        ui::SetText(infoText, "Win " + std::to_string(g->gameResult.Wins.size()) + " Lines ");
    RefreshTexts();
    StoreGold();
}

void SceneSlotGame::OnSplashShow(int type) {
    if (auto* sound = SlotSound::instance()) sound->Play(SlotSound::kSplash);
    SlotGame* g = game.get();
    // Both are needed, since the dialog is handed the result that the game holds.
    if (auto* splash = UISGSplash::instance(); splash && g) {
        splash->Show(type, g->gameResult);
    } else if (g) {
        g->SplashDone();  // no splash dialog in this scene: go straight on
    }
}

void SceneSlotGame::OnSplashEnd() {
    SlotGame* g = game.get();
    if (!g) return;
    SetSpinInfo();
    // The same limit as in OnButtonDouble, so the button is not offered for a win that the handler
    // would refuse.
    ShowDoubleButton(g->gameResult.GameWin > 0.001f);
    EnableButtons(true);
}

void SceneSlotGame::Update() {
    if (uiState() == 0 && engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
        engine::World* w = &world();
        UISGMessage::Show("Quit", "Do you want to quit this program ?", MsgType::OkCancel,
                          [w](int result) {
                              if (result == 0) w->Quit();
                          });
        // Leaving here keeps an automatic or free spin from starting in the very frame that opens
        // the question.
        return;
    }
    // The win is moved by this scene, while the gold is moved by QeSetting::Update; updating the
    // gold here as well would run it at double pace.
    Win().Update(engine::Time::deltaTime());
    SlotGame* g = game.get();
    if (!g) return;
    // Automatic and free spins take the same path as a click, with its locking and saving. Without
    // the Spinable() test the handler would run on each frame, repeating its click sound and its
    // error messages.
    if ((autoSpin || g->gameResult.InFreeSpin()) && g->Spinable()) OnButtonSpin();
}

}  // namespace Korvo::Slots
