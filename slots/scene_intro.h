// The machine's intro: its picture fades in from the first second on, and the lobby
// follows after three seconds.
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/image.h"

namespace Korvo::Slots {

class SceneIntro : public engine::Behaviour {
  public:
    static constexpr float kFadeStart = 1.f;
    static constexpr float kLobbyAfter = 3.f;

    float age = 0;
    float fade = 0;  // the picture's opacity, 0..1
    engine::Handle<engine::ui::Image> picture;

    void Awake() override;
    void Update() override;

  private:
    bool loading_ = false;
};

}  // namespace Korvo::Slots
