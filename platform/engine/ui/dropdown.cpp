// Options, choice and caption of a drop-down.
#include "platform/engine/ui/dropdown.h"

#include <algorithm>

namespace engine::ui {

// Keeps a drop-down's options, chosen index and caption in step: changes to the list or the choice
// refresh the caption, and set() alone clamps a new index and decides whether listeners hear of
// it.
void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) options_.push_back({t, {}});
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& options) {
    options_.insert(options_.end(), options.begin(), options.end());
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    options_.clear();
    // Back to the first index without raising onValueChanged.
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::set(int v, bool notify) {
    // Stays 0 for an empty list, so the clamp range is valid; with three options, 7 becomes 2.
    const int last = std::max(0, static_cast<int>(options_.size()) - 1);
    v = std::clamp(v, 0, last);
    if (v == value_) {
        RefreshShownValue();
        return;
    }
    value_ = v;
    RefreshShownValue();
    if (notify) onValueChanged.Invoke(value_);
}

void Dropdown::RefreshShownValue() {
    Text* caption = captionText.get();
    if (!caption) return;
    caption->setText(value_ < static_cast<int>(options_.size())
                         ? options_[static_cast<std::size_t>(value_)].text
                         : std::string());
}

void Dropdown::Show() {
    if (IsInteractable() && !options_.empty()) expanded_ = true;
}

void Dropdown::Choose(int index) {
    if (!expanded_ || index < 0 || index >= static_cast<int>(options_.size())) return;
    // Closed before the choice is set, so listeners of onValueChanged find the list closed and may
    // open it again.
    Hide();
    setValue(index);
}

}  // namespace engine::ui
