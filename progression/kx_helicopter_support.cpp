// The helicopter's executer.
#include "progression/kx_helicopter_support.h"

#include "match/kx_game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"
#include "progression/kx_helicopter_support_ai.h"
#include "progression/kx_kill_streak_ability_ui.h"
#include "progression/kx_kill_streak_handler.h"

// Runs the helicopter call from start to removal. The caller's client alone creates the networked
// helicopter and sets it up, while each client running this shows the notice and schedules
// finish() after the duration. There the caller's client sends the helicopter back and removes it
// after a delay.
void kx_HelicopterSupport::Initialitate(float duration, const KillStreakCaller& actor) {
    kx_KillStreakAbilityBase::Initialitate(duration, actor);
    if (CalledHere()) {
        kx_GameManager* match = kx_GameManager::Instance();
        engine::GameObject* local = match ? match->LocalPlayer.get() : nullptr;
        // The offset is 75 up and 650 along world z: a caller at (10, 0, 20) gets the helicopter
        // at (10, 75, 670). Without a local player it is taken from the world origin.
        const engine::Vector3 from = local ? local->transform().position() : engine::Vector3{};
        if (auto* service = net::NetworkService::Current())
            if (engine::GameObject* heli = service->Instantiate(
                    helicopterPrefab, from + engine::Vector3{0, 75, 650}, engine::Quaternion{})) {
                instancedHelicopter = heli;
                if (auto* ai = heli->GetComponent<kx_HelicopterSupportAI>()) ai->SetUp();
            }
    }
    kx_KillStreakHandler* handler = kx_KillStreakHandler::Instance();
    const bool friendly = handler && handler->IsFriendly(actor.actor);
    if (kx_KillStreakAbilityUI* ui = kx_KillStreakAbilityUI::Instance())
        ui->ShowExecuterNotifier(friendly ? "FRIENDLY HELICOPTER SUPPORT IN COMING"
                                          : "ENEMY HELICOPTER SUPPORT IN COMING",
                                 friendly, &AbilityInfo);
    Invoke(
        "finish", [this] { finish(); }, duration);
}

void kx_HelicopterSupport::finish() {
    // Clients other than the caller's have no helicopter of their own to remove, so their executer
    // can go at once.
    if (!CalledHere()) {
        engine::Destroy(gameObject());
        return;
    }
    if (engine::GameObject* heli = instancedHelicopter.get())
        if (auto* ai = heli->GetComponent<kx_HelicopterSupportAI>()) ai->drawBack = true;
    // The executer has to outlive the flight back, since this delayed call belongs to it. The
    // handle is read again because the helicopter may have gone in the meantime.
    Invoke(
        "remove",
        [this] {
            if (engine::GameObject* heli = instancedHelicopter.get())
                if (auto* service = net::NetworkService::Current()) service->Destroy(*heli);
            engine::Destroy(gameObject());
        },
        kDrawBackSeconds);
}
