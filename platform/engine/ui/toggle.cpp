// Switching toggles and keeping a group to one switch on.
#include "platform/engine/ui/toggle.h"

#include <algorithm>

namespace engine::ui {

void Toggle::setGroup(ToggleGroup* group) {
    if (ToggleGroup* old = group_.get()) std::erase(old->toggles_, this);
    group_ = group;
    if (group) {
        group->toggles_.push_back(this);
        if (isOn_)
            for (Toggle* other : group->toggles_)
                if (other != this && other->isOn_) other->set(false, true);
    }
}

void Toggle::set(bool on, bool notify) {
    ToggleGroup* g = group_.get();
    // The last switch of a group that may not be all off stays on.
    if (!on && isOn_ && g && !g->allowSwitchOff && notify) {
        bool othersOn = false;
        for (Toggle* t : g->toggles_) othersOn = othersOn || (t != this && t->isOn_);
        if (!othersOn) return;
    }
    if (on == isOn_) return;
    isOn_ = on;
    if (on && g)
        for (Toggle* other : g->toggles_)
            if (other != this && other->isOn_) other->set(false, true);
    if (notify) onValueChanged.Invoke(isOn_);
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](Toggle* t) { return t->isOn(); });
}

}  // namespace engine::ui
