// An on/off switch, optionally one of a group of which at most one is on.
#pragma once

#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/ui/selectable.h"
#include "platform/engine/ui/ui_event.h"

namespace engine::ui {

class ToggleGroup;

class Toggle final : public Selectable, public IPointerClickHandler {
  public:
    UiEvent<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    // Raises onValueChanged when the state changes.
    void setIsOn(bool on) { set(on, true); }
    void SetIsOnWithoutNotify(bool on) { set(on, false); }
    void setGroup(ToggleGroup* group);
    ToggleGroup* group() const { return group_.get(); }

    void OnPointerClick(PointerEventData&) override {
        if (IsInteractable()) setIsOn(!isOn_);
    }
    void OnDestroy() override { setGroup(nullptr); }

  private:
    void set(bool on, bool notify);
    bool isOn_ = false;
    Handle<ToggleGroup> group_;
};

class ToggleGroup final : public Behaviour {
  public:
    bool allowSwitchOff = false;
    const std::vector<Toggle*>& toggles() const { return toggles_; }
    bool AnyTogglesOn() const;

  private:
    friend class Toggle;
    std::vector<Toggle*> toggles_;
};

}  // namespace engine::ui
