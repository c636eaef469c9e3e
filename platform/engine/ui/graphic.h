// The base of visible UI elements: a colour and whether the pointer can hit it. Elements
// hold state for the client that draws them; nothing here draws.
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/rect_transform.h"

namespace engine::ui {

class Graphic : public Behaviour {
  public:
    Color color = Color::white();
    bool raycastTarget = true;

    // The element's rectangle, added on first use when the object has none.
    RectTransform* rectTransform() const;
    // Active, enabled and not faded out by its groups.
    bool isVisible() const;

  protected:
    Graphic() = default;
};

}  // namespace engine::ui
