// The weapon part of the in-match HUD, as UI state: the ammunition text ("29/120"), the
// fire-mode label, the weapon's name, the four-slot bar with the weapon in hand marked,
// short pickup notices ("+20 Assault Rifle Bullets") and the sniper scope overlay with the
// distance to the aimed point. Built into the HUD frame's layers (WeaponData, Loadout and
// the player's HUD), so the layers show and hide it and the UI dump lists it.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <string_view>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine {
class World;
}
namespace engine::ui {
class Text;
class Image;
class CanvasGroup;
}  // namespace engine::ui

class kx_WeaponHUD : public engine::Behaviour {
  public:
    struct Slot {
        std::string icon;  // image name; empty: nothing in the slot
        std::string weaponName;
    };
    struct Notice {
        std::string text;
        double until = 0.0;
    };
    static constexpr std::size_t kMaxNotices = 4;

    float noticeTime = 3.0f;  // seconds a pickup notice stays

    engine::Handle<engine::ui::Text> AmmoText;
    engine::Handle<engine::ui::Text> FireTypeText;
    engine::Handle<engine::ui::Text> WeaponNameText;
    engine::Handle<engine::ui::Text> ScopeDistanceText;
    engine::Handle<engine::ui::CanvasGroup> ScopeOverlay;

    std::array<Slot, 4> slots;
    std::array<engine::Handle<engine::ui::Image>, 4> SlotIcons;
    std::array<engine::Handle<engine::ui::Text>, 4> SlotNames;
    engine::Handle<engine::GameObject> SlotBar;
    engine::Handle<engine::ui::Text> NoticeText;
    int selectedSlot = 0;
    bool slotBarShown = false;

    // The scene's weapon HUD: the cached one, else the first live one; may be none.
    static kx_WeaponHUD* Instance();
    // Builds it into the scene's HUD frame (a canvas of its own when there is none), with
    // the crosshair at the centre of the player's HUD.
    static kx_WeaponHUD& Create(engine::World& world);

    void SetAmmo(int magazine, int spare);
    void SetAmmoText(std::string_view text);
    void SetFireType(std::string_view label);
    void SetWeaponName(std::string_view name);
    void SetSlot(int slot, std::string_view icon, std::string_view weaponName);
    void ClearSlots();
    void MarkSlot(int slot);
    void ShowSlotBar(bool shown) {
        slotBarShown = shown;
        refreshSlots();
    }
    void AddNotice(std::string text);
    const std::deque<Notice>& notices() const { return notices_; }
    // The scope overlay's opacity (0..1) and the distance text under it.
    void SetScope(float alpha);
    void SetScopeDistance(std::string_view text);
    float scopeAlpha() const;

    const std::string& ammoText() const;
    const std::string& fireTypeText() const;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

  private:
    void refreshSlots();
    void refreshNotices();
    std::deque<Notice> notices_;
};
