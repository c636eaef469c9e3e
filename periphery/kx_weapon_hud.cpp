// Weapon HUD state: texts made as child UI objects on wake-up, notices on a timer.
#include "periphery/kx_weapon_hud.h"

#include <charconv>

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {

engine::WorldLocal<engine::Handle<kx_WeaponHUD>> g_instance;

engine::ui::Text& makeText(engine::GameObject& parent, std::string name) {
    engine::GameObject& go = engine::GameObject::Create(parent.world(), std::move(name));
    go.transform().setParent(&parent.transform(), false);
    return go.AddComponent<engine::ui::Text>();
}

const std::string& textOf(const engine::Handle<engine::ui::Text>& t) {
    static const std::string empty;
    return t ? t->text() : empty;
}

}  // namespace

kx_WeaponHUD* kx_WeaponHUD::Instance() {
    engine::Handle<kx_WeaponHUD>& cached = *g_instance;
    if (!cached || cached->isDestroying()) cached = engine::FindObjectOfType<kx_WeaponHUD>();
    return cached.get();
}

void kx_WeaponHUD::Awake() {
    if (!g_instance->get()) *g_instance = this;
    if (!AmmoText) AmmoText = &makeText(gameObject(), "AmmoText");
    if (!FireTypeText) FireTypeText = &makeText(gameObject(), "FireTypeText");
    if (!WeaponNameText) WeaponNameText = &makeText(gameObject(), "WeaponNameText");
    if (!ScopeOverlay) {
        engine::GameObject& scope = engine::GameObject::Create(world(), "ScopeOverlay");
        scope.transform().setParent(&transform(), false);
        ScopeOverlay = &scope.AddComponent<engine::ui::CanvasGroup>();
        ScopeOverlay->alpha = 0.0f;
        ScopeDistanceText = &makeText(scope, "ScopeDistance");
    }
}

void kx_WeaponHUD::OnDestroy() {
    if (g_instance->get() == this) g_instance->reset();
}

void kx_WeaponHUD::SetAmmo(int magazine, int spare) {
    // Formatted into a fixed buffer: the ammunition text changes with every shot.
    char buffer[32];
    char* end = std::to_chars(buffer, buffer + 12, magazine).ptr;
    *end++ = '/';
    end = std::to_chars(end, buffer + sizeof buffer, spare).ptr;
    SetAmmoText(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void kx_WeaponHUD::SetAmmoText(std::string_view text) {
    if (AmmoText && AmmoText->text() != text) AmmoText->setText(text);
}

void kx_WeaponHUD::SetFireType(std::string_view label) {
    if (FireTypeText) FireTypeText->setText(label);
}

void kx_WeaponHUD::SetWeaponName(std::string_view name) {
    if (WeaponNameText) WeaponNameText->setText(name);
}

void kx_WeaponHUD::SetSlot(int slot, std::string_view icon, std::string_view weaponName) {
    if (slot < 0 || slot >= static_cast<int>(slots.size())) return;
    slots[static_cast<std::size_t>(slot)] = {std::string(icon), std::string(weaponName)};
}

void kx_WeaponHUD::ClearSlots() {
    for (Slot& s : slots) s = {};
}

void kx_WeaponHUD::MarkSlot(int slot) {
    if (slot >= 0 && slot < static_cast<int>(slots.size())) selectedSlot = slot;
}

void kx_WeaponHUD::AddNotice(std::string text) {
    if (notices_.size() == kMaxNotices) notices_.pop_front();
    notices_.push_back({std::move(text), engine::Time::timeAsDouble() + noticeTime});
}

void kx_WeaponHUD::SetScope(float alpha) {
    if (ScopeOverlay) ScopeOverlay->alpha = alpha;
}

void kx_WeaponHUD::SetScopeDistance(std::string_view text) {
    if (ScopeDistanceText && ScopeDistanceText->text() != text) ScopeDistanceText->setText(text);
}

float kx_WeaponHUD::scopeAlpha() const { return ScopeOverlay ? ScopeOverlay->alpha : 0.0f; }

const std::string& kx_WeaponHUD::ammoText() const { return textOf(AmmoText); }
const std::string& kx_WeaponHUD::fireTypeText() const { return textOf(FireTypeText); }

void kx_WeaponHUD::Update() {
    const double now = engine::Time::timeAsDouble();
    while (!notices_.empty() && notices_.front().until <= now) notices_.pop_front();
}
