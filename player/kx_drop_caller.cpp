// The beacon's delayed call.
#include "player/kx_drop_caller.h"

#include "core/kx_event_handler.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

// Schedules one delayed call that announces the drop at the beacon's position at that moment, not
// at SetUp, then makes the optional effect and destroys the beacon.
void kx_DropCaller::SetUp(int kitToCall, float delay) {
    KitID = kitToCall;
    Invoke(
        "Call",
        [this] {
            const engine::Vector3 at = transform().position();
            kx_EventHandler::DispatchDropEvent(at, KitID);
            if (!DestroyEffect.empty()) world().scenes().instantiate(DestroyEffect, at, {});
            engine::Destroy(&gameObject());
        },
        delay);
}
