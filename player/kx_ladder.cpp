// Ladder points and reuse timing.
#include "player/kx_ladder.h"

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

namespace Korvo::Runtime::Level {

// Tracks which of three points a climber goes to next and when the ladder was last left. The move
// methods set the index and raise HasPending, and GetCurrent turns the index into a world
// position. References that are already set win over the child lookup by name.
void kx_Ladder::Awake() {
    const char* names[3] = {"Bottom", "Middle", "Top"};
    for (int i = 0; i < 3; ++i)
        if (!Points[i])
            if (engine::Transform* t = transform().Find(names[i])) Points[i] = t;
    if (!TopCollider)
        if (engine::Transform* t = transform().Find(TopColName))
            TopCollider = t->gameObject().GetComponent<physics::Collider>();
    if (!BottomCollider)
        if (engine::Transform* t = transform().Find(BottomColName))
            BottomCollider = t->gameObject().GetComponent<physics::Collider>();
    // A collider assigned directly may have another name; from here on both carry the constant
    // names.
    if (TopCollider) TopCollider->gameObject().setName(TopColName);
    if (BottomCollider) BottomCollider->gameObject().setName(BottomColName);
}

void kx_Ladder::SetToTop() {
    CurrentPoint = 2;
    HasPending = true;
    LastTime = engine::Time::time();
}

void kx_Ladder::ToBottom() {
    CurrentPoint = 0;
    HasPending = true;
}

void kx_Ladder::ToMiddle() {
    CurrentPoint = 1;
    HasPending = true;
}

void kx_Ladder::JumpOut() { LastTime = engine::Time::time(); }

// A missing point falls back to the ladder's own position.
engine::Vector3 kx_Ladder::GetCurrent() const {
    const engine::Transform* p = Points[static_cast<std::size_t>(CurrentPoint)].get();
    return p ? p->position() : transform().position();
}

// The initial -100 makes a fresh ladder usable at time 0; after an exit at 20 it refuses until
// past 21.5.
bool kx_Ladder::CanUse() const { return engine::Time::time() - LastTime > kReuseDelay; }

}  // namespace Korvo::Runtime::Level
