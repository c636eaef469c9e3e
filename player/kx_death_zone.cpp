// The forbidden zone's countdown and its end.
#include "player/kx_death_zone.h"

#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "periphery/kx_player_hud.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "player/kx_player_health_manager.h"

// Counts down once per second while the player is inside the trigger and kills the player at zero.
// OnTriggerEnter starts the repeating Countdown, which redraws the HUD panel; leaving the zone or
// reaching zero goes through stop. countDown is the configured length and CountDown the running
// value, copied from it in Awake and again in stop.
void kx_DeathZone::Awake() {
    CountDown = countDown;
    physics::Collider* zone = GetComponent<physics::Collider>();
    if (!zone) {
        engine::Log::Error("This Go " + gameObject().name() + " need have a collider");
        engine::Destroy(this);
        return;
    }
    zone->setTrigger(true);
}

std::string kx_DeathZone::PanelText() const {
    if (!CustomMessage.empty()) return engine::Format(CustomMessage, CountDown);
    return engine::Format(kx_GameTexts::KillZoneMessage, CountDown);
}

void kx_DeathZone::OnTriggerEnter(physics::Collider& other) {
    if (!other.CompareTag("Player") || mOn) return;
    kx_PlayerHealthManager* h = other.transform().root().GetComponent<kx_PlayerHealthManager>();
    if (!h || h->health <= 0.0f) return;
    if (instaKill) {
        if (kx_NexoNetwork::IsConnectedInRoom()) kx_Korvo::LocalPlayer::Suicide(true);
        return;
    }
    // The first tick comes after one second: with countDown 5 the panel shows 5 on entry, then 4,
    // 3, 2, 1, and the kill follows at 0, five seconds in.
    InvokeRepeating(
        "Countdown", [this] { Countdown(); }, 1.0f, 1.0f);
    if (kx_PlayerHUD* hud = kx_PlayerHUD::Instance()) hud->ShowKillZone(PanelText());
    mOn = true;
}

void kx_DeathZone::Countdown() {
    CountDown -= 1;
    if (kx_PlayerHUD* hud = kx_PlayerHUD::Instance()) hud->ShowKillZone(PanelText());
    if (CountDown > 0) return;
    if (engine::GameObject* local = engine::GameObject::FindWithTag("Player"))
        if (auto* h = local->GetComponent<kx_PlayerHealthManager>()) h->Suicide();
    // Clears mOn and restores the count, so the zone can start again on the next entry.
    stop();
}

void kx_DeathZone::OnTriggerExit(physics::Collider& other) {
    if (other.CompareTag("Player")) stop();
}

void kx_DeathZone::stop() {
    CancelInvoke("Countdown");
    CountDown = countDown;
    if (kx_PlayerHUD* hud = kx_PlayerHUD::Instance()) hud->HideKillZone();
    mOn = false;
}
