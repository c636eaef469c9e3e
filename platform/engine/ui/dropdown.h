// A drop-down choice: a list of options, the chosen index shown in its caption, and
// whether the list is open.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/ui/selectable.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_event.h"

namespace engine::ui {

class Dropdown final : public Selectable, public IPointerClickHandler {
  public:
    struct OptionData {
        std::string text;
        std::string image;
    };

    UiEvent<int> onValueChanged;
    Handle<Text> captionText;

    const std::vector<OptionData>& options() const { return options_; }
    void AddOptions(const std::vector<std::string>& texts);
    void AddOptions(const std::vector<OptionData>& options);
    void ClearOptions();

    int value() const { return value_; }
    // Clamped to the options; raises onValueChanged when the choice changes.
    void setValue(int v) { set(v, true); }
    void SetValueWithoutNotify(int v) { set(v, false); }
    void RefreshShownValue();

    bool expanded() const { return expanded_; }
    void Show();
    void Hide() { expanded_ = false; }
    // Picks an option of the open list, as a click on its row does.
    void Choose(int index);

    void OnPointerClick(PointerEventData&) override {
        if (!IsInteractable()) return;
        if (expanded_)
            Hide();
        else
            Show();
    }

  private:
    void set(int v, bool notify);
    std::vector<OptionData> options_;
    int value_ = 0;
    bool expanded_ = false;
};

}  // namespace engine::ui
