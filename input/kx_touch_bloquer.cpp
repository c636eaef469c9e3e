// The touch blocker's press and release, with the warnings for a list gone out of step.
#include "input/kx_touch_bloquer.h"

#include <algorithm>
#include <string>

#include "input/kx_touch_helper.h"
#include "platform/engine/log.h"

namespace {
// Keeps the helper's shared ignore list in step with the fingers that came down on this element. A
// press adds the id to that list and to held_, and a lift takes it from both. Hiding or disabling
// takes held ids off the list early and notes them in released_, so that a lift arriving
// afterwards passes without a warning.
bool take(std::vector<int>& ids, int id) {
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return false;
    ids.erase(it);
    return true;
}
}  // namespace

void kx_TouchBloquer::OnPointerDown(engine::ui::PointerEventData& e) {
    kx_TouchHelper* helper = kx_TouchHelper::Instance();
    if (!helper) return;
    const int id = e.pointerId;
    // An id noted here whose lift never came is dropped, or this new touch's lift would be
    // swallowed.
    take(released_, id);
    std::vector<int>& list = helper->ActiveIgnoreTouches;
    if (std::find(list.begin(), list.end(), id) != list.end()) {
        engine::Log::Warning("Touch " + std::to_string(id) +
                             " is already in the list of active touches to ignore!");
        return;
    }
    list.push_back(id);
    held_.push_back(id);
}

void kx_TouchBloquer::OnPointerUp(engine::ui::PointerEventData& e) {
    const int id = e.pointerId;
    take(held_, id);
    if (take(released_, id)) return;  // already let go when the controls hid
    kx_TouchHelper* helper = kx_TouchHelper::Instance();
    if (!helper) return;
    if (!take(helper->ActiveIgnoreTouches, id))
        engine::Log::Warning("Touch " + std::to_string(id) +
                             " is not in the list of active touches to ignore!");
}

void kx_TouchBloquer::ReleaseHeld() {
    kx_TouchHelper* helper = kx_TouchHelper::Instance();
    for (int id : held_) {
        if (helper) take(helper->ActiveIgnoreTouches, id);
        // Noted even without a helper, since the lift may still arrive.
        released_.push_back(id);
    }
    held_.clear();
}

void kx_TouchBloquer::OnDisable() { ReleaseHeld(); }
