// The spy plane.
#include "progression/kx_uav.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "progression/kx_kill_streak_ability_ui.h"
#include "progression/kx_kill_streak_handler.h"

// Runs one plane from launch to removal. The start decides whether the caller is friendly, raises
// the handler's count if so, announces the plane and schedules finish. isActiveForLocal remembers
// the raise, so finish or OnDestroy gives it back exactly when this plane made it.
void kx_UAV::Initialitate(float duration, const KillStreakCaller& actor) {
    kx_KillStreakAbilityBase::Initialitate(duration, actor);
    kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance();
    const bool friendly = handler && handler->IsFriendly(actor.actor);
    if (friendly) {
        handler->RaiseAUV();
        isActiveForLocal = true;
    }
    if (kx_KillStreakAbilityUI* ui = kx_KillStreakAbilityUI::Instance())
        ui->ShowExecuterNotifier(friendly ? "FRIENDLY AUV IN AIR" : "ENEMY AUV IN AIR", friendly,
                                 &AbilityInfo);
    Invoke(
        "finish", [this] { finish(); }, duration);
}

void kx_UAV::finish() {
    if (isActiveForLocal)
        if (kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance()) handler->LowerAUV();
    // Cleared before the object is destroyed; otherwise OnDestroy would lower the count a second
    // time for the same plane.
    isActiveForLocal = false;
    engine::Destroy(gameObject());
}

void kx_UAV::OnDestroy() {
    // Ended early (the scene went): still give back what this plane raised.
    if (isActiveForLocal)
        if (kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance()) handler->LowerAUV();
    isActiveForLocal = false;
    kx_KillStreakAbilityBase::OnDestroy();
}
