// The weapon strip.
#include "progression/kx_weapon_loadout_ui.h"

#include <algorithm>
#include <cmath>

#include "core/kx_game_data.h"
#include "platform/engine/time.h"

namespace {
// Drives the weapon strip as a small state machine advanced once per frame. ChangeWeapon starts
// the In phase, and OnUpdate then moves opacity, tints and highlight together. AutoHide continues
// through Hold and Out to Idle, while AlwaysShow goes from In straight to Idle and stays visible.
constexpr float kFadePerSecond = 4.0f, kCrossFadeSeconds = 0.3f, kSlidePerSecond = 7.0f;
constexpr float kAutoHideSeconds = 2.5f;
}  // namespace

void kx_WeaponLoadoutUI::SetInitLoadout(const std::array<std::string, kSlots>& icons) {
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots[static_cast<std::size_t>(i)];
        s.icon = icons[static_cast<std::size_t>(i)];
        s.shown = !s.icon.empty();
        s.tint = i == 0 ? 0.0f : 1.0f;
    }
    current = 0;
    highlight = 0;
}

// Opacity and highlight are not reset, so a change during the fade-out carries on from what is on
// screen. A refused change leaves current as it was.
void kx_WeaponLoadoutUI::ChangeWeapon(int nextSlot) {
    const kx_GameData* data = kx_GameData::Instance();
    if (!CanShow || (data && !data->ShowWeaponLoadout) || nextSlot < 0 || nextSlot >= kSlots)
        return;
    from_ = current;
    current = nextSlot;
    crossFade_ = 0;
    hold_ = 0;
    visible = true;
    phase_ = Phase::In;
}

void kx_WeaponLoadoutUI::ReplaceSlot(int slot, const std::string& icon) {
    if (slot < 0 || slot >= kSlots) return;
    slots[static_cast<std::size_t>(slot)].icon = icon;
    slots[static_cast<std::size_t>(slot)].shown = !icon.empty();
}

void kx_WeaponLoadoutUI::ClearAllIcons(bool playTransition) {
    for (Slot& s : slots) {
        s.icon.clear();
        s.shown = false;
    }
    // Replays the transition on the same slot, so current does not change.
    if (playTransition) ChangeWeapon(current);
}

void kx_WeaponLoadoutUI::OnUpdate() {
    if (phase_ == Phase::Idle) return;
    const float dt = engine::Time::deltaTime();
    crossFade_ = std::min(1.0f, crossFade_ + dt / kCrossFadeSeconds);
    slots[static_cast<std::size_t>(from_)].tint = from_ == current ? 0.0f : crossFade_;
    // Written second, so this value wins when both slots are the same.
    slots[static_cast<std::size_t>(current)].tint = 1.0f - crossFade_;
    const float target = static_cast<float>(current);
    const float step = kSlidePerSecond * dt;
    // Snaps to the target within one step: at 0.02 s a step is 0.14, so 0.9 becomes exactly 1. The
    // equality test in the In phase depends on this.
    highlight = std::fabs(target - highlight) <= step
                    ? target
                    : highlight + (target > highlight ? step : -step);
    switch (phase_) {
        case Phase::In:
            alpha = std::min(1.0f, alpha + kFadePerSecond * dt);
            if (alpha >= 1.0f && crossFade_ >= 1.0f && highlight == target)
                phase_ = showMode == ShowMode::AutoHide ? Phase::Hold : Phase::Idle;
            break;
        case Phase::Hold:
            if ((hold_ += dt) >= kAutoHideSeconds) phase_ = Phase::Out;
            break;
        case Phase::Out:
            alpha = std::max(0.0f, alpha - kFadePerSecond * dt);
            if (alpha <= 0.0f) {
                visible = false;
                phase_ = Phase::Idle;
            }
            break;
        case Phase::Idle:
            break;
    }
}
