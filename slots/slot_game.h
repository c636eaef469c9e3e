// The reel engine: lines and bet, starting a spin, stopping the reels one by one, drawing
// and scoring the result, the splash sequence and the win display. The scene binds its
// four callbacks.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "slots/game_result.h"
#include "slots/line.h"
#include "slots/marker.h"
#include "slots/qe_choice.h"
#include "slots/scene_singleton.h"
#include "slots/simulation.h"
#include "slots/slot_evaluator.h"
#include "slots/slot_machine_def.h"
#include "slots/slot_random.h"
#include "slots/symbol.h"
#include "slots/symbol_pool.h"
#include "slots/uisg_reel.h"

namespace Korvo::Slots {

// The machine's generators, shared by everything in one world that draws with them, so
// the Mersenne Twister's fixed sequence runs on across spins and scenes.
SlotRandom& sharedSlotRandom();

class SlotGame : public engine::Behaviour, public SceneSingleton<SlotGame> {
  public:
    // Takes the authored symbols, lines, bet table and shape; call before the first frame.
    void setMachine(const SlotMachineDef& machine);
    // The machine as the fields now describe it.
    SlotMachineDef machineDef() const;

    std::vector<Symbol> Symbols;
    std::vector<Korvo::Slots::Line> Lines;
    std::vector<Marker> Markers;
    int LineMin = 0;
    int Line = 0;
    std::vector<float> BetTable;
    int Bet = 0;
    float RealBet = 0;
    float TotalBet = 0;
    float Gold = 2000;
    int SymbolSize = 160;
    int MarginSize = 25;
    float SymbolSizePlusMargin = 0;
    float DampingHeight = 0;
    RNGType rngType = RNGType::ZeltRandom;
    std::vector<engine::Handle<UISGReel>> Reels;
    int ReelCount = 5;
    int RowCount = 3;
    bool InSpin = false;
    float SpinAge = 0;
    int ActiveReel = -1;
    float BoundSpeed = 30;
    float Acceleration = 3000;
    float SpeedMax = 2000;
    float MinimumRotateDistance = 640;
    float MinimumRotateDistancePredict = 4000;
    bool InResult = false;
    std::array<int, 5> SplashCount{};  // one flag per SplashType 0..4
    int SplashActive = -1;
    bool InSplashShow = false;
    int WinOffset = 0;
    float WinShowAge = 0;
    int WinShowBlinkCount = 2;
    float WinShowPeriod = 1.2f;
    std::function<void(int)> ReelStopCallback;
    std::function<void()> SpinEndCallback;
    std::function<void(int)> SplashShowCallback;
    std::function<void()> SplashEndCallback;
    std::vector<QeChoice> choice;
    std::vector<int> Deck;  // reel-major: index = reel * RowCount + row
    GameResult gameResult;
    GameResult resultTest;
    int SimulationCount = 10;

    // What the win display shows: the line through its symbols' centres, in its colour,
    // with the selection frame on its marker.
    struct WinHighlight {
        bool visible = false;
        engine::Color color;
        std::vector<engine::Vector3> points;
        int marker = -1;
    };
    WinHighlight winHighlight;

    SlotReturnCode Spin();
    void LineSet(int n);
    void BetSet(int n);
    // Enough gold (or a free spin due), not spinning and no result pending.
    bool Spinable() const;
    const Symbol* GetSymbol(int i) const;
    const Korvo::Slots::Line* GetLine(int i) const;
    int GetSymbolIdxByType(SymbolType type) const;
    const Symbol* GetSymbolByType(SymbolType type) const;
    // The tuning run over SimulationCount spins; the rows land in resultTest.
    SimulationReport Simulation();
    void CheckSpinWin(std::span<int> result, GameResult& game) const;

    // The splash dialog has hidden: clear the flag and go on with the next splash.
    void SplashDone();
    // The symbols' display objects, lent to the reels.
    SymbolPool& pool() { return pool_; }
    // A uniformly random symbol for the reels' display, from the engine's generator.
    int RandomDisplaySymbol();

    void Awake() override { claim(*this); }
    void Start() override;
    void Update() override;

  private:
    void ApplyResult();
    void CheckWin();
    void UpdateSplash();
    void UpdateWinShow(float dt);
    void ShowWinItem(const WinItem& item);
    void HideWinHighlight();
    void RefreshMarkers();

    std::unique_ptr<SlotEvaluator> evaluator_;
    SymbolPool pool_;
};

}  // namespace Korvo::Slots
