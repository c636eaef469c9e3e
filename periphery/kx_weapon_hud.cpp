// Weapon HUD state: texts made as child UI objects on wake-up, notices on a timer.
#include "periphery/kx_weapon_hud.h"

#include <charconv>

#include "periphery/hud_widgets.h"
#include "periphery/kx_crosshair.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {

// Filled by Awake() or by a search in Instance(), and cleared only by the HUD it holds.
engine::WorldLocal<engine::Handle<kx_WeaponHUD>> g_instance;

namespace a = periphery::anchor;
using engine::Vector2;

// Tints for the slot icons: the marked slot is fully opaque, the others are white at 60 percent.
const engine::Color kSelected{1.0f, 0.85f, 0.3f, 1.0f};
const engine::Color kIdle{1.0f, 1.0f, 1.0f, 0.6f};

// Returns a reference, so the fallback has to be static to outlive the call. Callers get an empty
// string when the widget is gone.
const std::string& textOf(const engine::Handle<engine::ui::Text>& t) {
    static const std::string empty;
    return t ? t->text() : empty;
}

}  // namespace

kx_WeaponHUD* kx_WeaponHUD::Instance() {
    engine::Handle<kx_WeaponHUD>& cached = *g_instance;
    // A HUD already being destroyed counts as none, though its handle still resolves. The search
    // result is stored even when null, so the next call tries again.
    if (!cached || cached->isDestroying()) cached = engine::FindObjectOfType<kx_WeaponHUD>();
    return cached.get();
}

kx_WeaponHUD& kx_WeaponHUD::Create(engine::World& world) {
    using periphery::HudImage;
    using periphery::HudLayer;
    using periphery::HudPanel;
    using periphery::HudText;
    kx_UIReferences* frame = kx_UIReferences::Instance();
    engine::GameObject* own = nullptr;
    // Without a HUD frame all three parents below are this one canvas, so no layer mask governs
    // the widgets.
    if (!frame) own = &periphery::HudCanvas(world, "WeaponHUD", 10);
    engine::GameObject& weaponData = frame ? *frame->LayerRoot(RoomUILayers::WeaponData) : *own;
    engine::GameObject& loadout = frame ? *frame->LayerRoot(RoomUILayers::Loadout) : *own;
    engine::GameObject& player = frame ? *frame->PlayerHUD : *own;

    engine::GameObject& panel =
        HudPanel(weaponData, "Weapon", a::kBottomRight, {-24, 24}, {300, 90});
    // The component sits on the weapon panel, but its handles reach widgets under the loadout and
    // player parents too. Those can go away separately, which is why the setters check each
    // handle.
    auto& hud = panel.AddComponent<kx_WeaponHUD>();
    hud.WeaponNameText = &HudText(panel, "Name", a::kTopRight, {0, 0}, {300, 24});
    hud.AmmoText = &HudText(panel, "Ammo", a::kRight, {0, 0}, {300, 40});
    hud.AmmoText->fontSize = 32;
    hud.FireTypeText = &HudText(panel, "FireMode", a::kBottomRight, {0, 0}, {300, 20});

    engine::GameObject& bar = HudPanel(loadout, "SlotBar", a::kBottom, {0, 24}, {440, 80});
    hud.SlotBar = &bar;
    // Slots start every 110 units and are 100 wide, which leaves gaps of 10. refreshSlots()
    // indexes these handle arrays up to slots.size(), so the sizes have to stay in step.
    for (int i = 0; i < 4; ++i) {
        engine::GameObject& slot =
            HudPanel(bar, "Slot" + std::to_string(i), a::kLeft, {i * 110.0f, 0}, {100, 80});
        hud.SlotIcons[static_cast<std::size_t>(i)] =
            &HudImage(slot, "Icon", a::kTop, {0, 0}, {100, 56});
        hud.SlotNames[static_cast<std::size_t>(i)] =
            &HudText(slot, "Name", a::kBottom, {0, 0}, {100, 20});
    }
    hud.NoticeText = &HudText(player, "PickupNotices", a::kTop, {0, -120}, {520, 96});

    engine::GameObject& scope = HudLayer(player, "ScopeOverlay");
    hud.ScopeOverlay = &scope.AddComponent<engine::ui::CanvasGroup>();
    // The overlay is hidden by transparency, not deactivated; SetScope() changes nothing but this
    // value.
    hud.ScopeOverlay->alpha = 0.0f;
    HudImage(scope, "Reticle", a::kCenter, {0, 0}, {720, 720}, "scope_reticle");
    hud.ScopeDistanceText = &HudText(scope, "Distance", a::kCenter, {120, -40}, {160, 24});

    engine::GameObject& cross = HudPanel(player, "Crosshair", a::kCenter, {0, 0}, {64, 64});
    cross.AddComponent<kx_Crosshair>();
    // Last, because it writes through the slot and bar handles set above; it gives the icons their
    // first tint and applies slotBarShown.
    hud.refreshSlots();
    return hud;
}

void kx_WeaponHUD::Awake() {
    if (!g_instance->get()) *g_instance = this;
}

void kx_WeaponHUD::refreshSlots() {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const bool selected = static_cast<int>(i) == selectedSlot;
        if (SlotIcons[i]) {
            SlotIcons[i]->sprite = slots[i].icon;
            SlotIcons[i]->color = selected ? kSelected : kIdle;
        }
        if (SlotNames[i]) SlotNames[i]->setText(slots[i].weaponName);
    }
    // A change of slotBarShown takes effect only here, at the next refresh. SetActive() is skipped
    // when the bar already has the wanted state.
    if (SlotBar && SlotBar->activeSelf() != slotBarShown) SlotBar->SetActive(slotBarShown);
}

// Rebuilds the whole text, oldest notice on top, one per line. With no notices left it writes an
// empty text, which clears the last one.
void kx_WeaponHUD::refreshNotices() {
    if (!NoticeText) return;
    std::string text;
    for (const Notice& n : notices_) {
        if (!text.empty()) text += '\n';
        text += n.text;
    }
    NoticeText->setText(text);
}

void kx_WeaponHUD::OnDestroy() {
    if (g_instance->get() == this) g_instance->reset();
}

void kx_WeaponHUD::SetAmmo(int magazine, int spare) {
    // Formatted into a fixed buffer: the ammunition text changes with every shot.
    char buffer[32];
    // With a 32-bit int the longest number, -2147483648, takes 11 characters, so 12 suffice here
    // and both numbers with the slash need at most 23 of the 32. to_chars writes no terminator,
    // hence the view made from the length: 30 and 90 give "30/90", length 5.
    char* end = std::to_chars(buffer, buffer + 12, magazine).ptr;
    *end++ = '/';
    end = std::to_chars(end, buffer + sizeof buffer, spare).ptr;
    SetAmmoText(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void kx_WeaponHUD::SetAmmoText(std::string_view text) {
    // Skips the write when the text is the same, so callers may set it repeatedly.
    if (AmmoText && AmmoText->text() != text) AmmoText->setText(text);
}

void kx_WeaponHUD::SetFireType(std::string_view label) {
    if (FireTypeText) FireTypeText->setText(label);
}

void kx_WeaponHUD::SetWeaponName(std::string_view name) {
    if (WeaponNameText) WeaponNameText->setText(name);
}

void kx_WeaponHUD::SetSlot(int slot, std::string_view icon, std::string_view weaponName) {
    // A slot number outside the array is ignored.
    if (slot < 0 || slot >= static_cast<int>(slots.size())) return;
    slots[static_cast<std::size_t>(slot)] = {std::string(icon), std::string(weaponName)};
    refreshSlots();
}

// Empties icons and names but keeps selectedSlot, so a slot filled afterwards at that position is
// highlighted again.
void kx_WeaponHUD::ClearSlots() {
    for (Slot& s : slots) s = {};
    refreshSlots();
}

void kx_WeaponHUD::MarkSlot(int slot) {
    // An invalid number keeps the previous mark; the refresh below runs all the same.
    if (slot >= 0 && slot < static_cast<int>(slots.size())) selectedSlot = slot;
    refreshSlots();
}

void kx_WeaponHUD::AddNotice(std::string text) {
    // When full, the oldest notice makes room even if its time is not up.
    if (notices_.size() == kMaxNotices) notices_.pop_front();
    // Each notice carries its own end time. While noticeTime stays the same these ends rise from
    // front to back, which Update() relies on.
    notices_.push_back({std::move(text), engine::Time::timeAsDouble() + noticeTime});
    refreshNotices();
}

void kx_WeaponHUD::SetScope(float alpha) {
    if (ScopeOverlay) ScopeOverlay->alpha = alpha;
}

void kx_WeaponHUD::SetScopeDistance(std::string_view text) {
    if (ScopeDistanceText && ScopeDistanceText->text() != text) ScopeDistanceText->setText(text);
}

// Reads as 0, not scoped, when the overlay is gone.
float kx_WeaponHUD::scopeAlpha() const { return ScopeOverlay ? ScopeOverlay->alpha : 0.0f; }

const std::string& kx_WeaponHUD::ammoText() const { return textOf(AmmoText); }
const std::string& kx_WeaponHUD::fireTypeText() const { return textOf(FireTypeText); }

void kx_WeaponHUD::Update() {
    const double now = engine::Time::timeAsDouble();
    bool changed = false;
    // Only the front is tested, as it ends first. The loop removes several that run out in the
    // same frame, and the text is then rebuilt once.
    while (!notices_.empty() && notices_.front().until <= now) {
        notices_.pop_front();
        changed = true;
    }
    if (changed) refreshNotices();
}
