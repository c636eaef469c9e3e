// Medical kits taken by the local player.
#include "player/kx_medical_kit.h"

#include "core/kx_event_handler.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "player/kx_player_health_manager.h"

void kx_MedicalKit::OnTriggerEnter(physics::Collider& other) {
    if (!other.CompareTag("Player")) return;
    kx_PlayerHealthManager* h = other.transform().root().GetComponent<kx_PlayerHealthManager>();
    if (!h || h->health >= h->maxHealth) return;
    // A kit this client may not hide for the room is not taken: it would heal on every entry.
    if (!isAuthorized()) return;
    kx_EventHandler::DispatchPickUpHealth(health);
    Taken(autoRespawn);
}
