// How a canvas is sized on the screen: at a constant pixel size, or laid out at a reference
// resolution and scaled to the real screen, matching its width, its height or a blend of
// both (a layout authored at 1280x720 keeps its proportions on a 2400x1080 phone).
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/math.h"

namespace engine {
class GameObject;
}

namespace engine::ui {

class CanvasScaler final : public Behaviour {
  public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    enum class ScreenMatchMode {
        MatchWidthOrHeight,  // blend of the width and height ratios by matchWidthOrHeight
        Expand,              // the canvas never gets smaller than the reference
        Shrink,              // the canvas never gets larger than the reference
    };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1.0f;  // ConstantPixelSize
    Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f;  // 0: match the width, 1: match the height

    // Screen pixels per canvas unit on a screen of that size.
    float scaleFor(Vector2 screenSize) const;
};

// Screen pixels per canvas unit for an element: the enabled scaler on the root of its UI
// tree, else 1.
float CanvasScaleOf(const GameObject& element);

}  // namespace engine::ui
