// kx_AFK: the idle kick. A player without input for the game data's AFKTimeLimit is
// warned in the last ten seconds and then taken out of the room. Keys, buttons and the
// pointer count as input, and on a touch device any finger on the screen does too.
#pragma once

#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

namespace engine::ui {
class Text;
}

namespace Korvo::Runtime {

class kx_AFK : public kx_Behaviour {
  public:
    engine::Handle<engine::ui::Text> afkText;
    float lastInput = 0.0f;
    engine::Vector3 oldMousePosition;
    bool Leaving = false;
    bool Watching = false;
    float AFKTimeLimit = 60.0f;

    void OnUpdate() override;
    // The warning as shown; empty while hidden.
    std::string Warning() const;

  protected:
    void Awake() override;

  private:
    bool hadInput();
};

}  // namespace Korvo::Runtime

using Korvo::Runtime::kx_AFK;
