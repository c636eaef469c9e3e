// A push button: onClick when clicked while it can be used.
#pragma once

#include "platform/engine/ui/selectable.h"
#include "platform/engine/ui/ui_event.h"

namespace engine::ui {

class Button final : public Selectable, public IPointerClickHandler {
  public:
    UiEvent<> onClick;

    void OnPointerClick(PointerEventData&) override { Press(); }
    // A click from code (keyboard submit, tests); ignored when it cannot be used.
    void Press() {
        if (IsInteractable()) onClick.Invoke();
    }
};

}  // namespace engine::ui
