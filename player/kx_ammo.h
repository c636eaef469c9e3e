// An ammunition box of the level: the local player who touches it always takes it; the
// weapons take what they can; it hides for the room and comes back later, or goes for good.
#pragma once

#include "platform/engine/audio.h"
#include "player/kx_network_item.h"

class kx_Ammo : public kx_NetworkItem {
  public:
    bool isGlobal = true;
    bool autoRespawn = true;
    int ForGun = 0;
    int Bullets = 30;
    int Projectiles = 2;
    engine::AudioClipRef PickSound;

    void OnTriggerEnter(physics::Collider& other) override;
};
