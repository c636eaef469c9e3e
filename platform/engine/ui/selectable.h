// The base of elements a player operates (buttons, toggles, drop-downs, input fields,
// sliders): whether it can be used now, through its own flag and its groups. A selectable
// is hit by the pointer over its own rectangle.
#pragma once

#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/pointer_events.h"

namespace engine::ui {

class Selectable : public Graphic {
  public:
    bool interactable = true;
    // Interactable, active and allowed by every group above it.
    bool IsInteractable() const;

  protected:
    Selectable() = default;
};

}  // namespace engine::ui
