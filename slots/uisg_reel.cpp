// Reel motion: free run, the stop that brings the drawn rows in, overshoot and settle,
// and the full-column wild that scrolls in with its reel.
#include "slots/uisg_reel.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "slots/slot_game.h"

namespace Korvo::Slots {

namespace {
// Drives the reel from one downward offset: Update feeds move, which lowers offset_, and each full
// step calls shift to pass the symbols one place down and bring a new one in on top. Spin starts a
// run, then ApplyResult gives the drawn rows and Stop asks for the end. Random symbols enter until
// the stop distance is used up, then FinalValues from row 0 up. The reel then overshoots, eases
// back and clears InSpin, the sign that it is at rest.
constexpr float kMaxFrameTime = 0.1f;  // a long frame must not jump the reel past a symbol
}

void UISGReel::Init(SlotGame& owner, int id) {
    game = engine::Handle<SlotGame>(&owner);
    ID = id;
    const int rows = owner.RowCount;
    const float step = owner.SymbolSizePlusMargin;
    SymbolPos.clear();
    Symbols.clear();
    FinalValues.assign(rows, 0);
    for (int place = 0; place <= rows; ++place) {
        // Centres the window rows on the reel's own origin with one more place above: 3 rows at a
        // step of 160 lie at -160, 0 and 160, the extra at 320.
        const float y = (static_cast<float>(place) - static_cast<float>(rows - 1) / 2.f) * step;
        SymbolPos.push_back({0, y, 0});
        Symbols.push_back({engine::Handle<engine::GameObject>(), -1});
    }
    MinimumRotateDistance = owner.MinimumRotateDistance;
    layout();
}

int UISGReel::randomSymbol() { return game ? game->RandomDisplaySymbol() : 0; }

void UISGReel::setPlaceSymbol(int place, int symbol) {
    Place& p = Symbols[place];
    if (p.symbol == symbol && p.go) return;
    if (game) {
        game->pool().Return(p.go.get());
        p.go = engine::Handle<engine::GameObject>(game->pool().Take(symbol, transform()));
    }
    p.symbol = symbol;
}

void UISGReel::FillRandom() {
    for (int place = 0; place < static_cast<int>(Symbols.size()); ++place)
        setPlaceSymbol(place, randomSymbol());
    layout();
}

// Clears the pending column and restores the distance from the game, so ApplyResult and
// SetMinimumRotateDistance have to come after it; a column still standing is kept and scrolls out
// with its rows.
void UISGReel::Spin() {
    Speed = 0;
    if (game) MinimumRotateDistance = game->MinimumRotateDistance;
    remaining_ = MinimumRotateDistance;
    StopOffset = -2;
    InDamping = false;
    overshoot_ = false;
    bSlotIndicateFirst = false;
    bWildFCExist = false;
    fcPending_ = false;
    fcFromPrevious_ = static_cast<bool>(SymbolFC);
    SpinCount = 0;
    offset_ = 0;
    setPlaceSymbol(static_cast<int>(Symbols.size()) - 1, randomSymbol());
    InStop = false;
    InSpin = true;
    layout();
}

void UISGReel::ApplyResult(const int* rows) {
    if (!game) return;
    const int wild = game->GetSymbolIdxByType(SymbolType::Wild);
    bWildFCExist = false;
    for (int row = 0; row < static_cast<int>(FinalValues.size()); ++row) {
        FinalValues[row] = rows[row];
        const Symbol* s = game->GetSymbol(rows[row]);
        if (s && s->type == SymbolType::WildFC) {
            bWildFCExist = true;
            // The places hold plain Wild, since the column is an object of its own; if the game
            // has no Wild symbol, the drawn index stays.
            if (wild >= 0) FinalValues[row] = wild;
        }
    }
    fcPending_ = bWildFCExist;
}

void UISGReel::ResetScales() {
    for (auto& place : Symbols)
        if (auto* go = place.go.get()) go->transform().setLocalScale({1, 1, 1});
}

void UISGReel::SetScale(int row, float scale) {
    if (row < 0 || row >= static_cast<int>(Symbols.size())) return;
    if (auto* go = Symbols[row].go.get()) go->transform().setLocalScale({scale, scale, 1});
}

engine::Vector3 UISGReel::rowCentre(int row) const {
    return transform().localPosition() +
           SymbolPos[std::clamp(row, 0, static_cast<int>(SymbolPos.size()) - 1)];
}

void UISGReel::Update() {
    if (!InSpin || !game) return;
    move(std::min(engine::Time::deltaTime(), kMaxFrameTime));
}

void UISGReel::move(float dt) {
    const float step = game->SymbolSizePlusMargin;
    if (InDamping) {
        offset_ = engine::Mathf::Lerp(offset_, 0.f, game->BoundSpeed * dt);
        // The cast drops the fraction, so the ease, which by itself only creeps towards 0, ends
        // once offset_ is within one unit: -0.9 counts as 0.
        if (static_cast<int>(offset_) == 0) {
            offset_ = 0;
            Speed = 0;
            InDamping = false;
            InSpin = false;
            InStop = false;
        }
        layout();
        return;
    }
    if (overshoot_) {
        // Past the last shift: run on into the overshoot, never far enough for another shift.
        offset_ = std::max(offset_ - dt * Speed, 1.f - step);
        // DampingHeight has to be smaller than step - 1, the limit set above, or the reel never
        // turns back.
        if (offset_ < -game->DampingHeight) InDamping = true;
        layout();
        return;
    }
    const bool stopping = InStop && remaining_ <= 0;
    if (!stopping) {
        Speed = std::min(Speed + dt * game->Acceleration, game->SpeedMax);
        // Distance counts only after Stop was asked; once it is used up the speed is held, so the
        // drawn rows enter evenly.
        if (InStop) remaining_ -= dt * Speed;
    }
    offset_ -= dt * Speed;
    // The remainder is kept: at a step of 160, -180 gives one shift and leaves -20. A fast frame
    // may shift several times, but the overshoot flag ends the loop so the drawn rows are not
    // pushed on.
    while (offset_ <= -step && !overshoot_) {
        offset_ += step;
        shift();
    }
    if (overshoot_ && offset_ < -game->DampingHeight) InDamping = true;
    layout();
}

void UISGReel::shift() {
    const int rows = static_cast<int>(FinalValues.size());
    // Every object moves down one place; the lowest goes back to the pool.
    if (game) game->pool().Return(Symbols[0].go.get());
    for (int place = 0; place < rows; ++place) Symbols[place] = Symbols[place + 1];
    // The loop left the top object in two places; clearing this one keeps setPlaceSymbol below
    // from returning an object still in use to the pool.
    Symbols[rows] = {engine::Handle<engine::GameObject>(), -1};
    ++SpinCount;
    if (SymbolFC) {
        --fcPlace_;
        // The last spin's column has scrolled out below the window.
        if (fcFromPrevious_ && SpinCount >= rows) {
            engine::Destroy(SymbolFC.get());
            SymbolFC.reset();
            fcFromPrevious_ = false;
        }
    }

    const bool stopping = InStop && remaining_ <= 0;
    int entering = randomSymbol();
    if (stopping) {
        // With 3 rows the stop takes five shifts: StopOffset -2 brings a random symbol, -1, 0 and
        // 1 bring FinalValues[0], [1] and [2], and 2 brings a random one for the extra place. By
        // then row 0 has moved from place 3 to place 0.
        if (StopOffset >= -1 && StopOffset < rows - 1) entering = FinalValues[StopOffset + 1];
        if (StopOffset == -1 && fcPending_) {
            fcPending_ = false;
            const Symbol* fc = game->GetSymbolByType(SymbolType::WildFC);
            if (SymbolFC) engine::Destroy(SymbolFC.get());
            SymbolFC.reset();
            // Without a prefab the reel still stops normally, on the symbols ApplyResult stored.
            if (!fc || fc->prfab.empty()) {
                engine::Log::Warning("No Wild-FullColumn found!!!");
            } else {
                auto& go = engine::GameObject::Create(world(), fc->prfab);
                go.transform().setParent(&transform(), false);
                SymbolFC = engine::Handle<engine::GameObject>(&go);
                fcPlace_ = rows;  // its lowest row enters with the result's row 0
                fcFromPrevious_ = false;
            }
        }
        ++StopOffset;
        if (StopOffset >= rows) overshoot_ = true;
    }
    setPlaceSymbol(rows, entering);
}

void UISGReel::layout() {
    if (!game) return;
    const float step = game->SymbolSizePlusMargin;
    for (size_t place = 0; place < Symbols.size(); ++place)
        if (auto* go = Symbols[place].go.get())
            go->transform().setLocalPosition(SymbolPos[place] + engine::Vector3{0, offset_, 0});
    if (auto* fc = SymbolFC.get()) {
        const int rows = static_cast<int>(FinalValues.size());
        const float lowest =
            (static_cast<float>(fcPlace_) - static_cast<float>(rows - 1) / 2.f) * step;
        // The object is placed by its middle: with 3 rows, a step of 160 and fcPlace_ 3, lowest is
        // 320 and centre 480; at fcPlace_ 0 the centre is 0.
        const float centre = lowest + static_cast<float>(rows - 1) / 2.f * step;
        fc->transform().setLocalPosition({0, centre + offset_, 0});
    }
}

}  // namespace Korvo::Slots
