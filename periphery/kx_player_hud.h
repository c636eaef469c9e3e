// The local player's own part of the in-match HUD, as UI state: health as a number and a
// bar, the red damage overlay and the damage indicator's direction, the posture icon, the
// ladder jump control, the weapon pickup prompt with its button, and the forbidden-zone
// countdown. Built into the HUD frame's PlayerStats layer and player HUD, so the layers show
// and hide it and the UI dump lists it. The player's behaviours write to these widgets.
#pragma once

#include <string>
#include <string_view>

#include "core/kx_scene_instance.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine {
class World;
class GameObject;
}  // namespace engine
namespace engine::ui {
class Text;
class Image;
class CanvasGroup;
class Button;
}  // namespace engine::ui

class kx_PlayerHUD : public engine::Behaviour, public kx_SceneInstance<kx_PlayerHUD> {
  public:
    float indicatorTime = 1.5f;  // seconds the damage indicator stays after a hit

    engine::Handle<engine::ui::Text> HealthText;
    engine::Handle<engine::ui::Image> HealthBar;
    engine::Handle<engine::ui::CanvasGroup> DamageOverlay;
    engine::Handle<engine::ui::Image> DamageIndicator;
    engine::Handle<engine::ui::Image> PostureIcon;
    engine::Handle<engine::GameObject> JumpLadder;  // "JumpLadder", shown while climbing
    engine::Handle<engine::GameObject> PickUpPanel;
    engine::Handle<engine::ui::Text> PickUpText;
    engine::Handle<engine::ui::Image> PickUpIcon;
    engine::Handle<engine::ui::Button> PickUpButton;
    engine::Handle<engine::GameObject> KillZonePanel;
    engine::Handle<engine::ui::Text> KillZoneText;

    // Degrees the indicator points at, clockwise from straight ahead.
    float indicatorAngle = 0.0f;

    // Builds it into the scene's HUD frame (a canvas of its own when there is none).
    static kx_PlayerHUD& Create(engine::World& world);

    // Points the damage indicator `degrees` clockwise from straight ahead, for a while.
    void PointDamageIndicator(float degrees);
    bool indicatorShown() const;
    void ShowPickUp(std::string_view text, std::string_view icon);
    void HidePickUp();
    bool pickUpShown() const;
    void ShowKillZone(std::string_view text);
    void HideKillZone();
    bool killZoneShown() const;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

  private:
    double indicatorUntil_ = -1.0;
};
