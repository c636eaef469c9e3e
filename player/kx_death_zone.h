// A forbidden part of the level: the local player who enters dies at once, or after a
// countdown shown on the HUD unless it leaves in time.
#pragma once

#include <string>

#include "core/kx_nexo_helper.h"

class kx_DeathZone : public kx_NexoHelper {
  public:
    bool instaKill = false;
    int countDown = 5;
    std::string CustomMessage =
        "you're in a zone prohibited \n returns to the playing area or die at \n";
    bool mOn = false;
    int CountDown = 5;

    // The panel's text for the current count.
    std::string PanelText() const;

    void OnTriggerEnter(physics::Collider& other) override;
    void OnTriggerExit(physics::Collider& other) override;

  protected:
    void Awake() override;

  private:
    void Countdown();
    void stop();
};
