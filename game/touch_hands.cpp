// A simulated player's thumbs on the touch HUD.
#include "game/touch_hands.h"

#include <cmath>

#include "game/touch_tally.h"
#include "input/kx_touch_helper.h"
#include "match/kx_game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"
#include "player/kx_first_person_controller.h"

namespace game {

using engine::Vector2;

namespace {
// How far the look thumb drags from where it went down before it lifts to start over, as a
// share of the screen's height: it stays on the free screen between the controls.
constexpr float kLookReach = 0.15f;
}  // namespace

TouchHands::TouchHands(engine::World& world) : world_(world), fingers_(world) {}

bool TouchHands::hudShown() const {
    engine::World::Scope scope(world_);
    const kx_TouchHelper* helper = kx_TouchHelper::Instance();
    return helper && helper->isCanvasShown() && fingers_.Control("Joystick");
}

float TouchHands::pixelsPerDegree() const {
    engine::World::Scope scope(world_);
    const kx_GameManager* match = kx_GameManager::Instance();
    engine::GameObject* player = match ? match->LocalPlayer.get() : nullptr;
    const auto* controller = player ? player->GetComponent<kx_FirstPersonController>() : nullptr;
    const float perPixel = controller ? controller->mouseLook.CurrentSensitivity : 0.0f;
    // The look pad turns the view by pixels x sensitivity x frame time degrees; on the wall
    // clock the last frame's length stands for the next one's.
    const float dt =
        world_.options().realClock ? world_.time().deltaTime : world_.options().frameTime;
    return perPixel > 0.0f && dt > 0.0f ? 1.0f / (perPixel * dt) : 0.0f;
}

bool TouchHands::Frame(const TouchIntent& intent) {
    if (!hudShown()) {
        // The HUD let go of every held control when it hid; the thumbs lift with it.
        Release();
        return false;
    }
    Vector2 move = intent.move;
    if (!std::isfinite(move.x) || !std::isfinite(move.y)) move = {};
    if (move.magnitude() > 1.0f) move = move.normalized();
    fingers_.Stick(move);
    look(intent.turnDegrees);

    if (intent.fire && !fingers_.isHeld("Fire")) fingers_.Press("Fire");
    if (!intent.fire && fingers_.isHeld("Fire")) fingers_.Release("Fire");
    const bool aiming = [&] {
        engine::World::Scope scope(world_);
        const kx_TouchHelper* helper = kx_TouchHelper::Instance();
        return helper && helper->isAim;
    }();
    // A tap is down one frame and up the next: a button is tapped again only once it is up.
    auto tap = [&](bool wanted, const char* control) {
        if (!wanted || fingers_.isBusy(control)) return;
        fingers_.Tap(control);
    };
    tap(intent.aim != aiming, "Aim");
    tap(intent.reload, "Reload");
    tap(intent.jump, "Jump");
    tap(intent.crouch, "Crouch");
    tap(intent.switchWeapon > 0, "Next");
    tap(intent.switchWeapon < 0, "Previous");
    return true;
}

void TouchHands::look(Vector2 degrees) {
    if (!std::isfinite(degrees.x) || !std::isfinite(degrees.y)) degrees = {};
    Vector2 pixels = degrees * pixelsPerDegree();
    if (pixels.x == 0.0f && pixels.y == 0.0f) {
        // A resting thumb lifts, so the next turn starts from where it is placed.
        if (lookDown_) fingers_.EndLook();
        lookDown_ = false;
        return;
    }
    const float reach = kLookReach * static_cast<float>(engine::ui::Screen::of(world_).height);
    if (lookDown_ && (lookTravel_ + pixels).magnitude() > reach) {
        // Out of reach: the thumb lifts, and the frame it is up turns nothing, as on a phone.
        fingers_.EndLook();
        lookDown_ = false;
        return;
    }
    // No swipe is longer than the reach: a faster turn is cut to it.
    if (const float length = pixels.magnitude(); length > reach) pixels = pixels * (reach / length);
    if (!lookDown_) lookTravel_ = {};
    lookDown_ = true;
    lookTravel_ += pixels;
    fingers_.Look(pixels);
}

void TouchHands::Release() {
    fingers_.Stick({});
    if (lookDown_) fingers_.EndLook();
    lookDown_ = false;
    fingers_.Release("Fire");
}

std::string TouchHands::Line(const std::string& nick) const {
    engine::World::Scope scope(world_);
    const TouchTally* tally = engine::FindObjectOfType<TouchTally>();
    return tally ? tally->Line(nick) : std::string();
}

}  // namespace game
