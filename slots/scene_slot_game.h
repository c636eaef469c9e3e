// The machine scene's controller: its buttons and texts, automatic and free spins, the
// reel engine's callbacks, the stored balance and the dialogs.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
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

    // What the scene shows.
    std::string goldText;
    std::string winText;
    std::string linesText;
    std::string betText;
    std::string totalBetText;
    std::string infoText;
    bool buttonsEnabled = true;
    bool doubleButtonVisible = false;
    bool autoSpin = false;
    bool freeSpinBackgroundVisible = false;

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

    void Awake() override { claim(*this); }
    void Start() override;
    void Update() override;

  private:
    void RefreshTexts();
    void StoreGold();
    void SetSpinInfo();
    void ClickSound();
};

}  // namespace Korvo::Slots
