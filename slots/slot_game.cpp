// The reel engine's play: set-up, lines and bet, the spin's life from start to the last
// splash, and the win display.
//
// [SECTION] set-up and machine
// [SECTION] lines, bet and spin start
// [SECTION] per frame: reels, result, splashes
// [SECTION] win display
#include "slots/slot_game.h"

#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "slots/slot_ui.h"

namespace Korvo::Slots {

namespace {
constexpr float kResultDelay = 0.5f;  // the reels run this long before the result is drawn
constexpr engine::Color kInactiveMarker{0.5f, 0.5f, 0.5f, 1.f};

// Triangle wave between 0 and length: with length 1, t = 0 gives 0, t = 1 gives 1, t = 1.5 gives
// 0.5 and t = 2 is back at 0.
float pingPong(float t, float length) {
    const float r = engine::Mathf::Repeat(t, length * 2.f);
    return length - std::fabs(r - length);
}
}  // namespace

// Creates the generator on first use in a world, seeded from that world, or with 1 when no world
// is current.
SlotRandom& sharedSlotRandom() {
    struct Shared {
        std::unique_ptr<SlotRandom> random;
    };
    static engine::WorldLocal<Shared> shared;  // per world: the machine's generators
    if (!shared->random) {
        engine::World* w = engine::World::current();
        shared->random = std::make_unique<SlotRandom>(RNGType::ZeltRandom, w ? w->seed() : 1);
        if (w) {
            // The engine's generator is the world's own, so a world replays from its seed.
            shared->random->setEngineSource(
                {&engine::RandomSource::of(*w), [](void* source, int lo, int hi) {
                     // SlotRandom passes an inclusive upper bound, while the engine's range
                     // excludes it, hence hi + 1. Without it the last value of a range would never
                     // be drawn.
                     return static_cast<engine::RandomSource*>(source)->range(lo, hi + 1);
                 }});
        }
    }
    return *shared->random;
}

// [SECTION] set-up and machine

void SlotGame::setMachine(const SlotMachineDef& m) {
    // Only fills the fields. Start() builds the evaluator, pool, reels and markers from them, so a
    // later call does not change how spins are drawn or scored.
    Symbols = m.Symbols;
    Lines = m.Lines;
    BetTable = m.BetTable;
    LineMin = m.LineMin;
    rngType = m.rngType;
    ReelCount = m.ReelCount;
    RowCount = m.RowCount;
}

SlotMachineDef SlotGame::machineDef() const {
    SlotMachineDef m;
    m.Symbols = Symbols;
    m.Lines = Lines;
    m.BetTable = BetTable;
    m.LineMin = LineMin;
    m.rngType = rngType;
    m.ReelCount = ReelCount;
    m.RowCount = RowCount;
    return m;
}

// Order matters here: the evaluator comes first, the pool exists before the reels that borrow from
// it, and the markers exist before LineSet colours them.
void SlotGame::Start() {
    if (auto errors = validateMachine(machineDef()); !errors.empty()) {
        // The scene refuses such a machine before it gets here; a hand-built one that
        // slips through stays idle rather than drawing "no symbol".
        for (const auto& e : errors) engine::Log::Error(e);
        // evaluator_ stays null on this path, which is what Spin() and CheckSpinWin() test for.
        setEnabled(false);
        return;
    }
    // The evaluator keeps its own copy of the machine, so the temporary may go, and later edits to
    // Symbols or Lines do not reach its draws or scores.
    evaluator_ = std::make_unique<SlotEvaluator>(machineDef());
    choice = evaluator_->choice();
    sharedSlotRandom().setType(rngType);
    SymbolSizePlusMargin = static_cast<float>(SymbolSize + MarginSize);
    DampingHeight = static_cast<float>(SymbolSize) * 0.4f;
    Deck.assign(ReelCount * RowCount, 0);

    // Every symbol's display copies, made once for the machine's life.
    {
        auto& holder = engine::GameObject::Create(world(), "SymbolPool");
        holder.transform().setParent(&transform(), false);
        std::vector<std::string> templates;
        for (const auto& s : Symbols) templates.push_back(s.prfab.empty() ? s.name : s.prfab);
        pool_.Init(holder.transform(), templates);
    }
    // Reels side by side, centred on the machine.
    if (Reels.empty()) {
        // Runs only when no reels were supplied. With five reels and a pitch of 160 + 25 = 185, x
        // runs -370, -185, 0, 185, 370.
        for (int r = 0; r < ReelCount; ++r) {
            auto& go = engine::GameObject::Create(world(), "Reel" + std::to_string(r));
            go.transform().setParent(&transform(), false);
            const float x = (static_cast<float>(r) - static_cast<float>(ReelCount - 1) / 2.f) *
                            SymbolSizePlusMargin;
            go.transform().setLocalPosition({x, 0, 0});
            auto& reel = go.AddComponent<UISGReel>();
            reel.Init(*this, r);
            Reels.emplace_back(&reel);
        }
    }
    // One numbered marker per line, half on each side of the reels.
    Markers.clear();
    const int lines = static_cast<int>(Lines.size());
    // An odd count puts the extra marker on the left: nine lines give five left and four right.
    const int leftCount = (lines + 1) / 2;
    for (int l = 0; l < lines; ++l) {
        const bool left = l < leftCount;
        const int slot = left ? l : l - leftCount;
        const int onSide = left ? leftCount : lines - leftCount;
        const float side = (static_cast<float>(ReelCount) / 2.f + 0.5f) * SymbolSizePlusMargin;
        const float height = static_cast<float>(RowCount) * SymbolSizePlusMargin;
        // Spreads a side's markers evenly from top to bottom. With three rows at a pitch of 185
        // the height is 555, so five markers sit at 277.5, 138.75, 0, -138.75 and -277.5. A lone
        // marker goes in the middle, which also avoids dividing by zero.
        const float y = onSide > 1 ? height / 2.f - height * static_cast<float>(slot) /
                                                        static_cast<float>(onSide - 1)
                                   : 0.f;
        auto& image = ui::AddImage(gameObject(), "Marker" + std::to_string(l + 1),
                                   {left ? -side : side, y}, {60, 40}, "Marker");
        image.transform().setLocalPosition({left ? -side : side, y, 0});
        auto& number =
            ui::AddText(image.gameObject(), "Text", {0, 0}, {60, 40}, std::to_string(l + 1));
        Marker m;
        m.go = engine::Handle<engine::GameObject>(&image.gameObject());
        m.index = l;
        m.image = &image;
        m.text = &number;
        Markers.push_back(m);
    }
    // TotalBet is still computed from the old RealBet here; BetSet then works it out again with
    // both factors set.
    LineSet(LineMin);
    BetSet(0);
    for (auto& reel : Reels)
        if (reel) reel->FillRandom();
    HideWinHighlight();
    gameResult.ResetGame();
}

// Ignores the reel weights, since it only dresses the reels. The engine's upper bound is
// exclusive, so size() is never returned; with no symbols it gives 0, which GetSymbol turns into
// null.
int SlotGame::RandomDisplaySymbol() {
    if (Symbols.empty()) return 0;
    return engine::RandomSource::of(world()).range(0, static_cast<int>(Symbols.size()));
}

// Null for any index outside the table, including the -1 of a failed draw or of a type lookup that
// found nothing.
const Symbol* SlotGame::GetSymbol(int i) const {
    return i >= 0 && i < static_cast<int>(Symbols.size()) ? &Symbols[i] : nullptr;
}

const Korvo::Slots::Line* SlotGame::GetLine(int i) const {
    return i >= 0 && i < static_cast<int>(Lines.size()) ? &Lines[i] : nullptr;
}

// The first symbol of the type wins when several share it; -1 means the machine has none.
int SlotGame::GetSymbolIdxByType(SymbolType type) const {
    for (size_t i = 0; i < Symbols.size(); ++i)
        if (Symbols[i].type == type) return static_cast<int>(i);
    return -1;
}

const Symbol* SlotGame::GetSymbolByType(SymbolType type) const {
    return GetSymbol(GetSymbolIdxByType(type));
}

void SlotGame::CheckSpinWin(std::span<int> result, GameResult& game) const {
    if (evaluator_) evaluator_->CheckSpinWin(result, game);
}

// Builds a fresh evaluator from the present fields, so edited weights count here although play
// keeps the evaluator made in Start(). The draws come from the shared generator, so a run also
// moves on the sequence that later spins draw from.
SimulationReport SlotGame::Simulation() {
    SlotEvaluator evaluator(machineDef());
    choice = evaluator.choice();
    SimulationReport report =
        Korvo::Slots::Simulation(evaluator, SimulationCount, sharedSlotRandom());
    resultTest = GameResult{};
    for (const auto& row : report.symbols)
        resultTest.TestSymbols.push_back({row.ID, static_cast<int>(row.Hit),
                                          static_cast<float>(row.Bet),
                                          static_cast<float>(row.WinGold)});
    for (const auto& row : report.lines)
        resultTest.TestLines.push_back({row.ID, static_cast<int>(row.Hit),
                                        static_cast<float>(row.Bet),
                                        static_cast<float>(row.WinGold)});
    return report;
}

// [SECTION] lines, bet and spin start

void SlotGame::LineSet(int n) {
    const int lines = static_cast<int>(Lines.size());
    // Wraps at both ends, so stepping by one cycles. With LineMin 1 and nine lines, 10 becomes 1
    // and 0 becomes 9.
    if (n > lines) n = LineMin;
    if (n < LineMin) n = lines;
    Line = n;
    TotalBet = RealBet * static_cast<float>(Line);
    RefreshMarkers();
}

// Wraps like LineSet, from the last bet to the first and back. An empty table leaves the bet as it
// was.
void SlotGame::BetSet(int n) {
    const int bets = static_cast<int>(BetTable.size());
    if (bets == 0) return;
    if (n >= bets) n = 0;
    if (n < 0) n = bets - 1;
    Bet = n;
    RealBet = BetTable[Bet];
    TotalBet = RealBet * static_cast<float>(Line);
}

void SlotGame::RefreshMarkers() {
    for (auto& m : Markers) {
        // Lines are played in order from the first, as scoreLines scores them, so with Line = 3
        // the markers 1 to 3 light up.
        const bool active = m.index < Line;
        const auto& c = Lines[m.index].color;
        if (auto* image = m.image.get())
            image->color = active ? engine::Color(c.r, c.g, c.b, 1.f) : kInactiveMarker;
        if (auto* text = m.text.get())
            text->color = active ? engine::Color::white() : kInactiveMarker;
    }
}

// A running free-spin series waives the gold test, but not the wait for the reels and the
// splashes.
bool SlotGame::Spinable() const {
    const bool freeSpin = gameResult.InFreeSpin();
    return (freeSpin || Gold >= TotalBet) && !InSpin && !InResult;
}

SlotReturnCode SlotGame::Spin() {
    if (InSpin) return SlotReturnCode::InSpin;
    // A spin of a running free-spin series costs nothing, so it needs no gold either:
    // otherwise spins already won would be stuck behind the balance.
    if (!gameResult.InFreeSpin() && Gold < TotalBet) return SlotReturnCode::NoGold;
    if (!evaluator_) return SlotReturnCode::InSpin;  // a refused machine never spins

    // Scoring reads these copies, so LineSet or BetSet while the reels run does not alter the
    // stake of this spin.
    gameResult.Line = Line;
    gameResult.RealBet = BetTable[Bet];
    gameResult.TotalBet = TotalBet;
    gameResult.Spin();
    // Must follow gameResult.Spin(), which settles whether this spin belongs to a series. Only a
    // paid spin costs gold and restarts GameWin; free spins go on adding to the win of the spin
    // that opened them.
    if (gameResult.FreeSpinCount == 0) {
        gameResult.GameWin = 0;
        Gold -= TotalBet;
    }
    SplashCount.fill(0);
    HideWinHighlight();
    for (auto& reel : Reels) {
        if (!reel) continue;
        reel->ResetScales();
        reel->Spin();
    }
    SpinAge = 0;
    // -1 means that the reels run with no result drawn yet; Update() moves on to reel 0 once
    // kResultDelay has passed.
    ActiveReel = -1;
    InSpin = true;
    return SlotReturnCode::Success;
}

// [SECTION] per frame: reels, result, splashes

void SlotGame::Update() {
    // A spin passes through three stages: all reels run until the result is drawn, the reels stop
    // one after another, then UpdateSplash walks the splashes. InSpin marks the first two and
    // InResult the last.
    const float dt = engine::Time::deltaTime();
    if (InSpin) {
        if (ActiveReel == -1) {
            SpinAge += dt;
            if (SpinAge > kResultDelay) {
                ActiveReel = 0;
                ApplyResult();
                if (Reels[0]) Reels[0]->Stop();
            }
        } else {
            UISGReel* reel = Reels[ActiveReel].get();
            // A reel that no longer exists counts as stopped, so the sequence cannot hang on it.
            if (!reel || (!reel->InSpin && !reel->InStop)) {
                if (ReelStopCallback) ReelStopCallback(ActiveReel);
                ++ActiveReel;
                if (ActiveReel >= static_cast<int>(Reels.size())) {
                    // CheckWin runs before the callback, so SpinEndCallback already sees the new
                    // Gold, the wins and the splash flags.
                    InSpin = false;
                    CheckWin();
                    if (SpinEndCallback) SpinEndCallback();
                } else if (Reels[ActiveReel]) {
                    Reels[ActiveReel]->Stop();
                }
            }
        }
    } else if (InResult && !InSplashShow) {
        UpdateSplash();
    }
    // The line display runs on its own timer; the other splashes stay open until SplashDone() is
    // called.
    if (InSplashShow && SplashActive == static_cast<int>(SplashType::Line)) UpdateWinShow(dt);
}

void SlotGame::ApplyResult() {
    // The whole deck is drawn before any reel is told to stop, so each one knows its final symbols
    // in advance. evaluator_ is set here, because Spin() refuses to start without it.
    evaluator_->GetDeck(sharedSlotRandom(), Deck);
    for (int r = 0; r < static_cast<int>(Reels.size()); ++r)
        if (Reels[r]) Reels[r]->ApplyResult(&Deck[r * RowCount]);

    // Anticipation: once two scatters (or two bonus symbols) are showing, later reels run
    // longer, so the player sees the chance coming.
    int scatters = 0, bonuses = 0;
    bool first = true;
    for (int r = 0; r < static_cast<int>(Reels.size()); ++r) {
        UISGReel* reel = Reels[r].get();
        if (!reel) continue;
        // Decided before this reel's own cells are counted, so only the reels after the second
        // scatter are affected. With one scatter each on reels 0 and 1, reels 2 to 4 get the
        // longer distance, and reel 2 alone is flagged as first.
        const bool predict = scatters >= 2 || bonuses >= 2;
        reel->bSlotIndicateFirst = predict && first;
        if (predict) first = false;
        reel->SetMinimumRotateDistance(predict ? MinimumRotateDistancePredict
                                               : MinimumRotateDistance);
        for (int row = 0; row < RowCount; ++row) {
            const Symbol* s = GetSymbol(Deck[r * RowCount + row]);
            scatters += s && s->type == SymbolType::Scatter;
            bonuses += s && s->type == SymbolType::Bonus;
        }
    }
}

void SlotGame::CheckWin() {
    // This may rewrite Deck, turning a full-column wild's reel into Wild symbols, and the win
    // display later reads those cells.
    CheckSpinWin(Deck, gameResult);
    // The win is paid in full at once; the splashes that follow only show it.
    Gold += gameResult.SpinWin;
    WinOffset = 0;
    WinShowAge = 0;
    bool fiveInRow = false;
    // Measured against ReelCount, so on a three-reel machine three matches are enough.
    for (const auto& w : gameResult.Wins) fiveInRow = fiveInRow || w.Matches == ReelCount;
    SplashCount[static_cast<int>(SplashType::FiveInRow)] = fiveInRow;
    SplashCount[static_cast<int>(SplashType::Line)] = gameResult.SpinWin > 0.001f;
    SplashCount[static_cast<int>(SplashType::FreeSpin)] = gameResult.NewFreeSpinCount >= 1;
    // CheckSpinWin counts the awarding spin as well: an award of 10 leaves FreeSpinCount at 1, and
    // the tenth free spin takes it to 11, past the total. A further award raises the total and
    // puts the end off.
    SplashCount[static_cast<int>(SplashType::FreeSpinEnd)] =
        gameResult.FreeSpinTotalCount >= 1 &&
        gameResult.FreeSpinCount > gameResult.FreeSpinTotalCount;
    SplashActive = 0;
    InResult = true;
}

// Takes one step per call, skipping types whose flag is 0, and is not called while a splash is
// open.
void SlotGame::UpdateSplash() {
    if (SplashActive > static_cast<int>(SplashType::FreeSpinEnd)) {
        // Cleared before the callback, so Spinable() no longer refuses on its account inside
        // SplashEndCallback.
        InResult = false;
        if (SplashEndCallback) SplashEndCallback();
        HideWinHighlight();
        return;
    }
    if (SplashCount[SplashActive] != 0) {
        if (SplashActive == static_cast<int>(SplashType::Line)) {
            InSplashShow = true;
            WinOffset = 0;
            WinShowAge = 0;
            if (!gameResult.Wins.empty()) ShowWinItem(gameResult.Wins[0]);
            // SplashActive stays on Line. When the display ends, UpdateWinShow clears the flag,
            // and the next call here finds 0 and steps on.
            return;
        }
        if (SplashShowCallback) {
            // Set before the call, so a callback that calls SplashDone() straight away is not
            // overwritten and the sequence goes on.
            InSplashShow = true;
            SplashShowCallback(SplashActive);
            return;
        }
        SplashCount[SplashActive] = 0;
    }
    ++SplashActive;
}

void SlotGame::SplashDone() {
    // The range test covers calls made while no splash is active, such as SplashActive = -1 before
    // the first spin.
    if (SplashActive >= 0 && SplashActive < static_cast<int>(SplashCount.size()))
        SplashCount[SplashActive] = 0;
    ++SplashActive;
    InSplashShow = false;
}

// [SECTION] win display

void SlotGame::UpdateWinShow(float dt) {
    // Guards the indexing below when there are no wins to show.
    if (WinOffset >= static_cast<int>(gameResult.Wins.size())) {
        SplashCount[static_cast<int>(SplashType::Line)] = 0;
        InSplashShow = false;
        return;
    }
    WinShowAge += dt;
    // Each win is shown for WinShowPeriod, so three wins take about 3.6 s at 1.2 s each. Scales
    // are reset first, or cells that are not part of the next win would stay enlarged.
    if (WinShowAge >= WinShowPeriod) {
        for (auto& reel : Reels)
            if (reel) reel->ResetScales();
        ++WinOffset;
        WinShowAge = 0;
        if (WinOffset >= static_cast<int>(gameResult.Wins.size())) {
            SplashCount[static_cast<int>(SplashType::Line)] = 0;
            InSplashShow = false;
            HideWinHighlight();
            return;
        }
        ShowWinItem(gameResult.Wins[WinOffset]);
    }
    const WinItem& item = gameResult.Wins[WinOffset];
    // The phase covers 2 * WinShowBlinkCount over one period, and a pulse takes 2. With two blinks
    // in 1.2 s the peaks fall at 0.3 s and 0.9 s, where the scale reaches 1.2.
    const float p =
        pingPong(WinShowAge * 2.f * static_cast<float>(WinShowBlinkCount) / WinShowPeriod, 1.f);
    const auto& slots = Lines[item.Line].Slots;
    // Pulses only the matched cells, counted from the left reel. The cell on reel 2, row 1 of a
    // three-row machine is Deck[2 * 3 + 1], or index 7.
    for (int r = 0; r < item.Matches && r < static_cast<int>(Reels.size()); ++r) {
        UISGReel* reel = Reels[r].get();
        if (!reel) continue;
        const Symbol* s = GetSymbol(Deck[r * RowCount + slots[r]]);
        if (Deck[r * RowCount + slots[r]] == item.SymbolIdx || (s && s->IsWild()))
            reel->SetScale(slots[r], 1.f + 0.2f * p);
    }
}

void SlotGame::ShowWinItem(const WinItem& item) {
    const auto& line = Lines[item.Line];
    winHighlight.visible = true;
    winHighlight.color = engine::Color(line.color.r, line.color.g, line.color.b, 1.f);
    winHighlight.marker = item.Line;
    winHighlight.points.clear();
    // The line is drawn across all reels, also past the end of the match.
    for (int r = 0; r < static_cast<int>(Reels.size()); ++r)
        if (Reels[r]) winHighlight.points.push_back(Reels[r]->rowCentre(line.Slots[r]));
}

void SlotGame::HideWinHighlight() {
    winHighlight.visible = false;
    winHighlight.points.clear();
    winHighlight.marker = -1;
}

}  // namespace Korvo::Slots
