// The weapon part of the in-match HUD, as UI state: the ammunition text ("29/120"), the
// fire-mode label, the weapon's name, the four-slot bar with the weapon in hand marked,
// short pickup notices ("+20 Assault Rifle Bullets") and the sniper scope overlay with the
// distance to the aimed point. The texts are engine UI texts, so the UI dump shows them.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <string_view>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine::ui {
class Text;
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
    int selectedSlot = 0;
    bool slotBarShown = false;

    // The scene's weapon HUD: the cached one, else the first live one; may be none.
    static kx_WeaponHUD* Instance();

    void SetAmmo(int magazine, int spare);
    void SetAmmoText(std::string_view text);
    void SetFireType(std::string_view label);
    void SetWeaponName(std::string_view name);
    void SetSlot(int slot, std::string_view icon, std::string_view weaponName);
    void ClearSlots();
    void MarkSlot(int slot);
    void ShowSlotBar(bool shown) { slotBarShown = shown; }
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
    std::deque<Notice> notices_;
};
