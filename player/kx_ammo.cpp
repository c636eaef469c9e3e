// Ammunition boxes taken by the local player.
#include "player/kx_ammo.h"

#include "core/kx_event_handler.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"

// Turns a permitted player's touch into an ammo event, with -1 as the weapon id for a global box,
// then marks the item taken.
void kx_Ammo::OnTriggerEnter(physics::Collider& other) {
    if (!other.CompareTag("Player") || !isAuthorized()) return;
    if (PickSound) engine::AudioSource::PlayClipAtPoint(PickSound, transform().position());
    kx_EventHandler::OnAmmo(Bullets, Projectiles, isGlobal ? -1 : ForGun);
    Taken(autoRespawn);
}
