// The machine scene's controller: its buttons and texts, automatic and free spins, the
// reel engine's callbacks, the stored balance and the dialogs.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "slots/qe_number.h"
#include "slots/scene_singleton.h"

namespace Korvo::Slots {

class SlotGame;

class SceneSlotGame : public engine::Behaviour, public SceneSingleton<SceneSlotGame> {
  public:
    // 0: no dialog open, 1: a dialog is open (back key and shop wait).
    static int& uiState();
    // The total win shown.
    static QeNumber& Win();

    engine::Handle<SlotGame> game;

    // The scene's widgets, made on Awake under this object.
    engine::Handle<engine::ui::Text> goldText, winText, linesText, betText, totalBetText, infoText;
    engine::Handle<engine::ui::Button> spinButton, linesButton, maxLineButton, betButton,
        doubleButton, shopButton, payTableButton, optionButton;
    engine::Handle<engine::ui::Toggle> autoSpinToggle;
    engine::Handle<engine::ui::Image> freeSpinBackground;
    bool autoSpin = false;

    bool buttonsEnabled() const { return spinButton && spinButton->interactable; }
    bool doubleButtonVisible() const {
        return doubleButton && doubleButton->gameObject().activeSelf();
    }
    bool freeSpinBackgroundVisible() const {
        return freeSpinBackground && freeSpinBackground->gameObject().activeSelf();
    }
    void ShowFreeSpinBackground(bool shown);

    void OnButtonSpin();
    void OnButtonLines();
    void OnButtonMaxLine();
    void OnButtonBet();
    void OnButtonDouble();
    void OnButtonShop();
    void OnButtonPayTable();
    void OnButtonOption();
    void AutoSpinToggled(bool on);
    void OnDoubleGameEnd(float delta);

    void OnReelStop(int reel);
    void OnSpinEnd();
    void OnSplashShow(int type);
    void OnSplashEnd();

    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    void RefreshTexts();
    void EnableButtons(bool on);
    void ShowDoubleButton(bool shown);
    void StoreGold();
    void SetSpinInfo();
    void ClickSound();
};

}  // namespace Korvo::Slots
