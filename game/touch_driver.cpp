// Scripted fingers on the touch HUD.
#include "game/touch_driver.h"

#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace game {

namespace ui = engine::ui;
using engine::Vector2;

namespace {
// Turns control names into scripted touches: a name is searched for under the "TouchHUD" canvas,
// the centre of its rect on the screen becomes the touch point, and the World's scripted input
// gets the begin, move or end. Buttons are tracked by name: which are down, which finger id
// belongs to each, and the frame of the last tap. The stick and look fingers bypass those maps and
// have fixed ids and a down flag of their own. The search is depth first, so of two objects with
// one name the first in child order wins.
engine::GameObject* findUnder(engine::GameObject& parent, std::string_view name) {
    for (engine::Transform* child : parent.transform().children()) {
        engine::GameObject& go = child->gameObject();
        if (go.name() == name) return &go;
        if (engine::GameObject* found = findUnder(go, name)) return found;
    }
    return nullptr;
}
}  // namespace

TouchDriver::TouchDriver(engine::World& world) : world_(world) {}

engine::GameObject* TouchDriver::Control(std::string_view name) const {
    engine::GameObject* canvas = ui::FindWidget(world_, "TouchHUD");
    return canvas ? findUnder(*canvas, name) : nullptr;
}

std::optional<Vector2> TouchDriver::CentreOf(std::string_view name) const {
    engine::GameObject* control = Control(name);
    const ui::RectTransform* rect = control ? control->GetComponent<ui::RectTransform>() : nullptr;
    if (!rect) return std::nullopt;
    return rect->screenRect().center();
}

// Ids count up from 2, as 0 and 1 are the stick and look fingers. A name keeps its id for good:
// "Fire" first gets 2, "Aim" then 3, and "Fire" pressed again is still 2.
int TouchDriver::fingerOf(std::string_view name) {
    auto it = fingers_.find(name);
    if (it != fingers_.end()) return it->second;
    const int finger = nextFinger_++;
    fingers_.emplace(std::string(name), finger);
    return finger;
}

bool TouchDriver::Press(std::string_view name) {
    const std::optional<Vector2> at = CentreOf(name);
    // Pressing a held control succeeds without a second touchBegin; a control that cannot be found
    // gives false, even while its finger is down.
    if (!at || isHeld(name)) return at.has_value();
    const int finger = fingerOf(name);
    engine::Input::of(world_).scripted().touchBegin(finger, *at);
    held_.emplace(std::string(name), finger);
    return true;
}

// Works from held_ and not from the HUD, so a finger still lifts when its control can no longer be
// found.
bool TouchDriver::Release(std::string_view name) {
    auto it = held_.find(name);
    if (it == held_.end()) return false;
    engine::Input::of(world_).scripted().touchEnd(it->second);
    held_.erase(it);
    return true;
}

// Begin and end are handed over in the same call, and the frame is noted for isBusy. On a control
// already held, the press changes nothing and the release ends the hold.
bool TouchDriver::Tap(std::string_view name) {
    if (!Press(name) || !Release(name)) return false;
    tappedAt_.insert_or_assign(std::string(name), world_.time().frameCount);
    return true;
}

// A tap made at frame 10 keeps the control busy at frames 10 and 11; at 12 it is free again.
bool TouchDriver::isBusy(std::string_view name) const {
    if (isHeld(name)) return true;
    auto it = tappedAt_.find(name);
    // Down in the next frame, up in the one after.
    return it != tappedAt_.end() && world_.time().frameCount - it->second < 2;
}

bool TouchDriver::Stick(Vector2 value) {
    engine::ScriptedInput& input = engine::Input::of(world_).scripted();
    if (value.x == 0.0f && value.y == 0.0f) {
        // The finger lifts even when its control cannot be found (a hidden HUD).
        if (stickDown_) input.touchEnd(kStickFinger);
        stickDown_ = false;
        return true;
    }
    engine::GameObject* back = Control("Joystick");
    const ui::RectTransform* rect = back ? back->GetComponent<ui::RectTransform>() : nullptr;
    if (!rect) return false;
    const ui::Rect r = rect->screenRect();
    // The finger lands on the centre, the rest position, and is moved to the wanted value in the
    // same call.
    if (!stickDown_) input.touchBegin(kStickFinger, r.center());
    stickDown_ = true;
    // Maps -1..1 across the back's rect: on a back 200 pixels wide, x = 0.5 gives 1.5 * 0.5 * 200
    // = 150 pixels from its left edge. Values beyond that range land outside the rect; nothing is
    // clamped here.
    input.touchMove(kStickFinger, {r.position.x + (value.x + 1.0f) * 0.5f * r.size.x,
                                   r.position.y + (value.y + 1.0f) * 0.5f * r.size.y});
    return true;
}

void TouchDriver::Look(Vector2 pixels) {
    engine::ScriptedInput& input = engine::Input::of(world_).scripted();
    const ui::Screen& screen = ui::Screen::of(world_);
    if (!lookDown_) {
        // Above the buttons and right of the centre: free screen on the authored layout.
        lookAt_ = {screen.width * 0.62f, screen.height * 0.62f};
        input.touchBegin(kLookFinger, lookAt_);
        lookDown_ = true;
    }
    // The position adds up over calls and is not kept on the screen here; the caller has to end
    // the drag in time, as TouchHands does with its reach.
    lookAt_ += pixels;
    input.touchMove(kLookFinger, lookAt_);
}

void TouchDriver::EndLook() {
    if (!lookDown_) return;
    engine::Input::of(world_).scripted().touchEnd(kLookFinger);
    lookDown_ = false;
}

}  // namespace game
