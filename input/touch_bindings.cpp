// The touch HUD's button wiring, by action.
#include "input/touch_bindings.h"

#include <array>
#include <utility>

#include "input/kx_touch_button.h"
#include "input/kx_touch_helper.h"
#include "input/kx_weapon_mobile_switcher.h"
#include "platform/engine/handle.h"

namespace {
// Ties a button's press, release and click to operations on the helper or the switcher, chosen by
// action. Layout names become actions through this one table, which also serves the way back.
// Listeners hold handles and look the target up on each event, so one whose target is gone does
// nothing. Each bind adds listeners, so binding a button twice would run its operation twice per
// click.
constexpr std::array<std::pair<TouchAction, std::string_view>, 11> kNames{{
    {TouchAction::Fire, "Fire"},
    {TouchAction::Aim, "Aim"},
    {TouchAction::Reload, "Reload"},
    {TouchAction::Jump, "Jump"},
    {TouchAction::Crouch, "Crouch"},
    {TouchAction::Kit, "Kit"},
    {TouchAction::Pause, "Pause"},
    {TouchAction::Chat, "Chat"},
    {TouchAction::Voice, "Voice"},
    {TouchAction::WeaponLeft, "WeaponLeft"},
    {TouchAction::WeaponRight, "WeaponRight"},
}};
}  // namespace

std::optional<TouchAction> TouchActionNamed(std::string_view name) {
    // The match is exact and case-sensitive: "Fire" gives TouchAction::Fire, "fire" gives nullopt.
    for (const auto& [action, text] : kNames)
        if (text == name) return action;
    return std::nullopt;
}

std::string_view NameOf(TouchAction action) {
    for (const auto& [a, text] : kNames)
        if (a == action) return text;
    return {};
}

void BindTouchAction(kx_TouchButton& button, TouchAction action, kx_TouchHelper& helper,
                     kx_WeaponMobileSwitcher* switcher) {
    // Handles: a listener outlives neither the helper nor the switcher.
    engine::Handle<kx_TouchHelper> h(&helper);
    // Adds a click listener for an operation without arguments. The button can be captured by
    // reference because this lambda runs only within this call; the stored listener copies the
    // handle and the member pointer.
    auto onClick = [&button, h](void (kx_TouchHelper::*op)()) {
        button.onClick.AddListener([h, op] {
            if (kx_TouchHelper* live = h.get()) (live->*op)();
        });
    };
    switch (action) {
        case TouchAction::Fire:
            button.onPress.AddListener([h] {
                if (kx_TouchHelper* live = h.get()) live->FireDown = true;
            });
            // A button hidden while held also runs onRelease, so the hold ends there too.
            button.onRelease.AddListener([h] {
                if (kx_TouchHelper* live = h.get()) live->FireDown = false;
            });
            // The click comes after the release, so a tap sets FireDown, clears it, then calls
            // OnFireClicked once; a finger let go by hiding gets no click.
            onClick(&kx_TouchHelper::OnFireClicked);
            break;
        case TouchAction::Voice:
            button.onPress.AddListener([h] {
                if (kx_TouchHelper* live = h.get()) live->EnableMicro(true);
            });
            button.onRelease.AddListener([h] {
                // The check avoids a second off event when transmission has already been stopped
                // by another path.
                if (kx_TouchHelper* live = h.get(); live && live->isTransmitting())
                    live->EnableMicro(false);
            });
            break;
        case TouchAction::Aim:
            onClick(&kx_TouchHelper::SetAim);
            break;
        case TouchAction::Reload:
            onClick(&kx_TouchHelper::OnReloadClicked);
            break;
        case TouchAction::Jump:
            onClick(&kx_TouchHelper::OnJumpClicked);
            break;
        case TouchAction::Crouch:
            onClick(&kx_TouchHelper::OnCrouchClicked);
            break;
        case TouchAction::Kit:
            onClick(&kx_TouchHelper::OnKitClicked);
            break;
        case TouchAction::Pause:
            onClick(&kx_TouchHelper::OnPauseClick);
            break;
        case TouchAction::Chat:
            onClick(&kx_TouchHelper::OnChat);
            break;
        case TouchAction::WeaponLeft:
        case TouchAction::WeaponRight: {
            if (!switcher) break;
            engine::Handle<kx_WeaponMobileSwitcher> s(switcher);
            const bool forward = action == TouchAction::WeaponRight;
            button.onClick.AddListener([s, forward] {
                if (kx_WeaponMobileSwitcher* live = s.get()) live->ChangeWeapon(forward);
            });
            break;
        }
    }
}
