// The missile strike's executer.
#include "progression/kx_missile_gust.h"

#include "periphery/kx_mini_map.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/net/views/rpc_args.h"
#include "progression/kx_kill_streak_handler.h"

using Korvo::Addon::KillStreak::AbilityType;

// Turns a point picked on the minimap into the start points of a strike. Opening the pick frees
// the cursor and gives the map two callbacks, one for a chosen point and one for cancelling;
// waiting_ tells whether the pick is still open. Both endings lock the cursor again and end the
// handler's executing state, but only a chosen point consumes the ability.
void kx_MissileGust::Initialitate(float duration, const KillStreakCaller& actor) {
    kx_KillStreakAbilityBase::Initialitate(duration, actor);
    kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance();
    kx_MiniMap* map = kx_MiniMap::Instance();
    if (!CalledHere() || !handler || !map) {
        if (handler && CalledHere()) handler->EndExecuting();
        engine::Destroy(gameObject());
        return;
    }
    handler->currentMissileExecuter = this;
    engine::Cursor::setLockState(engine::CursorLockMode::None);
    engine::Cursor::setVisible(true);
    engine::Cursor::SetCursor(cursorIcon, {10, 10});
    waiting_ = map->RequestPointPick([this](engine::Vector3 p) { OnPointPicked(p); },
                                     [this] { CancelOperation(); });
    // A refused request gets no callback to rely on, so the cursor and the executing state are
    // restored at once.
    if (!waiting_) CancelOperation();
}

void kx_MissileGust::restoreCursor() {
    engine::Cursor::SetCursor({});
    engine::Cursor::setLockState(engine::CursorLockMode::Locked);
    engine::Cursor::setVisible(false);
}

void kx_MissileGust::OnPointPicked(engine::Vector3 point) {
    // Cleared first, so a later CancelOperation does not cancel a pick that is already over.
    waiting_ = false;
    restoreCursor();
    kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance();
    if (!handler) return;
    handler->Consume(handler->IndexOf(AbilityType::MissileGust));
    handler->EndExecuting();
    transform().setPosition(point);
    clampIcon = true;
    net::NetArray positions;
    for (int i = 0; i < gustOf; ++i) {
        // With an impactArea of 7 each point lies within 7 metres of the pick, seen from above.
        // The sphere's vertical offset is then overwritten, so all missiles start at the same
        // height.
        engine::Vector3 p = point + engine::Random::insideUnitSphere() * impactArea;
        p.y = instanceAltitude;
        positions.push_back(net::NetValue(net::toNet(p)));
    }
    handler->SendAbilityEvent({{"abilityID", static_cast<std::int32_t>(AbilityType::MissileGust)},
                               {"player", net::PlayerRef{playerActor.actor}},
                               {"positions", std::move(positions)}});
    handler->currentMissileExecuter = this;
    // The marker stays until the strike is over.
    engine::Destroy(gameObject(), 10.0f);
}

bool kx_MissileGust::CancelOperation() {
    if (waiting_) {
        // Cleared before the map is told, so if the map answers with the cancel callback, the pick
        // is not cancelled a second time.
        waiting_ = false;
        if (kx_MiniMap* map = kx_MiniMap::Instance()) map->CancelPointPick();
    }
    restoreCursor();
    if (kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance()) handler->EndExecuting();
    // Skipped when the call comes while the object is already being destroyed.
    if (!isDestroying()) engine::Destroy(gameObject());
    return true;
}
