// The player's HUD pieces: widgets made on creation, the indicator on a timer.
#include "periphery/kx_player_hud.h"

#include "periphery/hud_widgets.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {
namespace a = periphery::anchor;
}  // namespace

// Builds the player's HUD widgets once, then switches and fills them as state changes. Create
// hangs them under the shared UI frame when there is one, else on a canvas of its own, and leaves
// the occasional pieces inactive. Later calls check each widget before touching it, so one that is
// gone is skipped. The damage indicator alone is timed: PointDamageIndicator sets a deadline and
// Update hides the widget once it has passed.
kx_PlayerHUD& kx_PlayerHUD::Create(engine::World& world) {
    using periphery::HudButton;
    using periphery::HudImage;
    using periphery::HudLayer;
    using periphery::HudPanel;
    using periphery::HudText;
    kx_UIReferences* frame = kx_UIReferences::Instance();
    // Stays null when a frame exists; the conditionals below evaluate only the matching branch, so
    // it is not dereferenced then.
    engine::GameObject* own = nullptr;
    if (!frame) own = &periphery::HudCanvas(world, "PlayerHUD", 11);
    engine::GameObject& stats = frame ? *frame->LayerRoot(RoomUILayers::PlayerStats) : *own;
    engine::GameObject& player = frame ? *frame->PlayerHUD : *own;

    engine::GameObject& panel = HudPanel(stats, "Health", a::kBottomLeft, {24, 24}, {260, 60});
    // The component sits on the health panel, though the overlay and several other widgets hang
    // under player.
    auto& hud = panel.AddComponent<kx_PlayerHUD>();
    hud.HealthText = &HudText(panel, "HealthText", a::kLeft, {0, 8}, {80, 36}, "100");
    hud.HealthText->fontSize = 30;
    engine::ui::Image& bar = HudImage(panel, "HealthBar", a::kBottomLeft, {0, 0}, {260, 12});
    bar.type = engine::ui::Image::Type::Filled;
    hud.HealthBar = &bar;
    hud.PostureIcon = &HudImage(panel, "Posture", a::kRight, {0, 8}, {40, 40}, "stand");

    engine::GameObject& overlay = HudLayer(player, "DamageOverlay");
    auto& group = overlay.AddComponent<engine::ui::CanvasGroup>();
    // The overlay stays active and is hidden by zero alpha, so it is shown by raising alpha and
    // not by SetActive.
    group.alpha = 0.0f;
    // The overlay covers the whole reference area and would otherwise take clicks meant for the
    // widgets below it.
    group.blocksRaycasts = false;
    HudImage(overlay, "Blood", a::kCenter, {0, 0}, periphery::kHudReference, "hud.damage");
    hud.DamageOverlay = &group;
    engine::ui::Image& indicator =
        HudImage(player, "DamageIndicator", a::kCenter, {0, 0}, {160, 160}, "hud.indicator");
    indicator.gameObject().SetActive(false);
    hud.DamageIndicator = &indicator;

    engine::ui::Button& jump =
        HudButton(player, "JumpLadder", "JUMP", a::kBottomRight, {-40, 220}, {120, 60});
    jump.gameObject().SetActive(false);
    hud.JumpLadder = &jump.gameObject();

    engine::GameObject& pickUp = HudPanel(player, "PickUp", a::kCenter, {0, -140}, {520, 70});
    hud.PickUpPanel = &pickUp;
    hud.PickUpText = &HudText(pickUp, "Text", a::kLeft, {70, 0}, {440, 60});
    hud.PickUpIcon = &HudImage(pickUp, "Icon", a::kLeft, {0, 0}, {60, 60});
    hud.PickUpButton = &HudButton(pickUp, "Button", "E", a::kRight, {0, 0}, {60, 60});
    // Text, icon and button are children of the panel, so switching the panel alone shows or hides
    // them all.
    pickUp.SetActive(false);

    engine::GameObject& zone = HudPanel(player, "KillZone", a::kCenter, {0, 120}, {520, 120});
    hud.KillZonePanel = &zone;
    hud.KillZoneText = &HudText(zone, "Text", a::kCenter, {0, 0}, {520, 120});
    zone.SetActive(false);
    return hud;
}

void kx_PlayerHUD::Awake() { ClaimInstance(*this); }

void kx_PlayerHUD::OnDestroy() { ReleaseInstance(*this); }

void kx_PlayerHUD::Update() {
    // A negative deadline means no timer is running; resetting it to -1 makes the hiding happen
    // once per deadline.
    if (indicatorUntil_ >= 0 && engine::Time::timeAsDouble() >= indicatorUntil_) {
        indicatorUntil_ = -1.0;
        if (engine::ui::Image* i = DamageIndicator.get()) i->gameObject().SetActive(false);
    }
}

void kx_PlayerHUD::PointDamageIndicator(float degrees) {
    indicatorAngle = degrees;
    // A new hit replaces the angle and restarts the time. With indicatorTime at 1, hits at 10.0
    // and 10.6 keep the indicator up until 11.6.
    indicatorUntil_ = engine::Time::timeAsDouble() + indicatorTime;
    if (engine::ui::Image* i = DamageIndicator.get()) {
        i->gameObject().SetActive(true);
        // The sign is flipped for the z rotation, so 90 becomes -90, while indicatorAngle keeps
        // the value as given.
        i->transform().setLocalEulerAngles({0, 0, -degrees});
    }
}

bool kx_PlayerHUD::indicatorShown() const {
    // Reads the widget and not the deadline, so it stays true until the Update that hides it.
    return DamageIndicator && DamageIndicator->gameObject().activeSelf();
}

void kx_PlayerHUD::ShowPickUp(std::string_view text, std::string_view icon) {
    // Filled before the panel is activated, so it does not open with the previous item's text or
    // icon.
    if (engine::ui::Text* t = PickUpText.get()) t->setText(text);
    if (engine::ui::Image* i = PickUpIcon.get()) i->sprite = std::string(icon);
    if (engine::GameObject* p = PickUpPanel.get()) p->SetActive(true);
}

void kx_PlayerHUD::HidePickUp() {
    if (engine::GameObject* p = PickUpPanel.get()) p->SetActive(false);
}

bool kx_PlayerHUD::pickUpShown() const { return PickUpPanel && PickUpPanel->activeSelf(); }

void kx_PlayerHUD::ShowKillZone(std::string_view text) {
    if (engine::ui::Text* t = KillZoneText.get()) t->setText(text);
    if (engine::GameObject* p = KillZonePanel.get()) p->SetActive(true);
}

void kx_PlayerHUD::HideKillZone() {
    // The old text stays in the hidden panel until ShowKillZone replaces it.
    if (engine::GameObject* p = KillZonePanel.get()) p->SetActive(false);
}

bool kx_PlayerHUD::killZoneShown() const { return KillZonePanel && KillZonePanel->activeSelf(); }
