// kx_WaitingPlayerUI: one player's row in the waiting room: the name with the master's
// mark, the ready mark, and for the master the button that kicks that player.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/net/client_types.h"

class kx_WaitingPlayerUI : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Text> NameText, ReadyText;
    engine::Handle<engine::GameObject> ReadyUI, MasterUI;
    engine::Handle<engine::ui::Button> KickButton;
    int actorNumber = 0;
    std::string playerName;

    // Shows the player; `canKick` gives the row its kick button.
    void Set(const net::Player& player, bool ready, bool isMaster, bool canKick);
    void SetReady(bool ready);
    bool ready() const { return ready_; }
    void Kick();

    void Awake() override;

  private:
    bool ready_ = false;
};
