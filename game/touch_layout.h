// The authored layout of the touch HUD (assets/TouchLayout.json): each control's kind, its
// rectangle on the 1280x720 reference canvas (pinned to an anchor of the screen) and its
// own settings. Loaded once per World; a layout that names an unknown control, lacks the
// joystick or its knob, or gives an element no area is refused naming the entry.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "input/touch_bindings.h"
#include "platform/engine/math.h"

class AssetReader;

namespace game {

// A part of a control (the joystick's knob, the switcher's arrows and icon, the bar's fill),
// placed from the centre of its control.
struct TouchLayoutPart {
    std::string Name;
    engine::Vector2 Position;
    engine::Vector2 Size{60, 60};
    std::string Sprite;
    std::string Label;
    void readFrom(const AssetReader& r);
};

enum class TouchControlKind { Joystick, Button, WeaponSwitcher, AutoFireBar };

struct TouchControlLayout {
    std::string Name;
    std::string Control;  // as authored: "Joystick", "Fire", "WeaponSwitcher" ...
    TouchControlKind kind = TouchControlKind::Button;
    TouchAction action = TouchAction::Fire;  // of a button
    std::string Anchor = "BottomRight";
    engine::Vector2 anchor{1, 0};  // the anchor point of the screen (0..1)
    engine::Vector2 Position;      // of the pivot from the anchor, in canvas units
    engine::Vector2 Size{120, 120};
    std::string Sprite;
    std::string Label;
    // A button a finger drags while holding it, within ClampArea of its place.
    bool Persistent = false;
    float ClampArea = 100.0f;
    // The joystick.
    std::optional<TouchLayoutPart> Knob;
    float EdgeWidth = 0.5f;
    engine::Color NormalColor = engine::Color::white();
    engine::Color PressColor = engine::Color::white();
    float Duration = 1.0f;
    // The weapon switcher.
    std::optional<TouchLayoutPart> Left, Right, Preview;
    // The auto-fire bar.
    std::optional<TouchLayoutPart> Fill;
    void readFrom(const AssetReader& r);
};

struct TouchLayout {
    engine::Vector2 ReferenceResolution{1280, 720};
    std::vector<TouchControlLayout> Controls;

    void readFrom(const AssetReader& r);
    const TouchControlLayout* Find(TouchControlKind kind) const;

    // Reads and checks a layout; raises engine::AssetError naming the file and the entry.
    static TouchLayout FromJson(const nlohmann::json& asset, const std::string& file);
    // The World's layout from the asset "TouchLayout", read once; a refused one is logged
    // and raised again.
    static const TouchLayout& Instance();
};

}  // namespace game
