// A medical kit of the level: the local player who touches it while hurt takes its health;
// it hides for the room and comes back later, or goes for good.
#pragma once

#include "player/kx_network_item.h"

class kx_MedicalKit : public kx_NetworkItem {
  public:
    bool autoRespawn = true;
    int health = 25;

    void OnTriggerEnter(physics::Collider& other) override;
};
