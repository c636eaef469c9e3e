// One reel of the machine on screen: it accelerates, runs, brings the drawn rows into the
// window one shift at a time, overshoots and settles. Positions are in interface units.
#pragma once

#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

namespace Korvo::Slots {

class SlotGame;

class UISGReel : public engine::Behaviour {
  public:
    // One displayed symbol: its object and the symbol it shows.
    struct Place {
        engine::Handle<engine::GameObject> go;
        int symbol = 0;
    };

    engine::Handle<SlotGame> game;
    int ID = 0;
    bool InSpin = false;
    bool InStop = false;
    std::vector<engine::Vector3> SymbolPos;  // RowCount + 1 places, row 0 lowest
    std::vector<Place> Symbols;              // place RowCount is the extra one above the window
    engine::Handle<engine::GameObject> SymbolFC;
    bool bWildFCExist = false;
    std::vector<int> FinalValues;  // the drawn rows, row 0 lowest
    float Speed = 0;
    float MinimumRotateDistance = 640;
    bool bSlotIndicateFirst = false;
    int StopOffset = -2;
    bool InDamping = false;
    int SpinCount = 0;

    // Builds the places under this object; called once by the game before play.
    void Init(SlotGame& owner, int id);
    // Fills every place with a random symbol (the idle machine before its first spin).
    void FillRandom();
    void Spin();
    // The drawn rows; WildFC places show the Wild symbol, and the column object follows.
    void ApplyResult(const int* rows);
    // Asks a spinning reel to stop once its minimum distance is run.
    void Stop() { InStop = true; }
    // How far the reel runs after being asked to stop (longer when anticipating).
    void SetMinimumRotateDistance(float distance) {
        MinimumRotateDistance = distance;
        if (!InStop) remaining_ = distance;
    }
    void ResetScales();
    void SetScale(int row, float scale);

    float offset() const { return offset_; }
    float remainingDistance() const { return remaining_; }
    // The symbol shown at a window row (row 0 lowest).
    int shownSymbol(int row) const { return Symbols[row].symbol; }
    // Where the column object's lowest row is, counted in places; meaningful while it exists.
    int columnPlace() const { return fcPlace_; }
    // The centre of a window row, in the machine's coordinates (for the win line).
    engine::Vector3 rowCentre(int row) const;

    void Update() override;

  private:
    void move(float dt);
    void shift();
    void layout();
    void setPlaceSymbol(int place, int symbol);
    int randomSymbol();

    float offset_ = 0;
    float remaining_ = 0;
    bool overshoot_ = false;
    int fcPlace_ = 0;
    bool fcPending_ = false;       // the result holds a full-column wild not yet placed
    bool fcFromPrevious_ = false;  // the column object shown belongs to the last spin
};

}  // namespace Korvo::Slots
