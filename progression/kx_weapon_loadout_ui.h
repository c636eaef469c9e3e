// kx_WeaponLoadoutUI: the in-match strip of the equipped weapons' icons. A change of weapon
// fades the strip in, cross-fades the old and new slots' icons, slides the highlight frame
// to the new slot and, in AutoHide mode, fades the strip out again 2.5 s later. Idle, it
// does nothing per frame.
#pragma once

#include <array>
#include <string>

#include "core/kx_behaviour.h"

class kx_Gun;

class kx_WeaponLoadoutUI : public kx_Behaviour {
  public:
    enum class ShowMode : int { AutoHide = 0, AlwaysShow = 1 };
    static constexpr int kSlots = 4;

    struct Slot {
        bool shown = false;
        std::string icon;
        float tint = 1.0f;  // 1 white (not in hand) .. 0 black (in hand)
    };

    bool CanShow = true;
    ShowMode showMode = ShowMode::AutoHide;
    std::array<Slot, kSlots> slots;
    int current = 0;
    float alpha = 0;      // the strip's opacity
    float highlight = 0;  // the highlight frame's position, in slots
    bool visible = false;

    // The icons of the guns in slots 0..3 (empty: no gun there).
    void SetInitLoadout(const std::array<std::string, kSlots>& icons);
    void ChangeWeapon(int nextSlot);
    void ReplaceSlot(int slot, const std::string& icon);
    void ClearAllIcons(bool playTransition);
    bool transitioning() const { return phase_ != Phase::Idle; }

    void OnUpdate() override;

  private:
    enum class Phase { Idle, In, Hold, Out };
    Phase phase_ = Phase::Idle;
    int from_ = 0;
    float crossFade_ = 0, hold_ = 0;
};
