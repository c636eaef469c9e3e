// The scale factor of a canvas from its screen and its reference resolution.
#include "platform/engine/ui/canvas_scaler.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"

namespace engine::ui {

// Works out how many screen pixels one canvas unit takes, and finds the scaler that decides it for
// an element. CanvasScaleOf climbs to the topmost object with a RectTransform and asks the
// CanvasScaler there, with 1 as the answer when it is absent or disabled.
float CanvasScaler::scaleFor(Vector2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0.0f ? scaleFactor : 1.0f;
    const Vector2 ref = referenceResolution;
    if (ref.x <= 0.0f || ref.y <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f) return 1.0f;
    const float byWidth = screen.x / ref.x;
    const float byHeight = screen.y / ref.y;
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand:
            // The smaller ratio makes the whole reference fit: 1280x720 on a 2400x1080 screen has
            // ratios 1.875 and 1.5, so 1.5 gives a canvas of 1600x720.
            return std::min(byWidth, byHeight);
        case ScreenMatchMode::Shrink:
            return std::max(byWidth, byHeight);
        case ScreenMatchMode::MatchWidthOrHeight:
            break;
    }
    // Blended in log space, so that halving one side and doubling the other cancel out.
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Ratios 2 and 0.5 at match 0.5 have logs 1 and -1, which sum to 0 and give scale 1; a plain
    // average would give 1.25.
    const float logScale = std::log2(byWidth) * (1.0f - match) + std::log2(byHeight) * match;
    return std::exp2(logScale);
}

float CanvasScaleOf(const GameObject& element) {
    const Transform* root = &element.transform();
    // An ancestor without a RectTransform doesn't end the climb.
    for (const Transform* t = root; t; t = t->parent())
        if (t->gameObject().GetComponent<RectTransform>()) root = t;
    const CanvasScaler* scaler = root->gameObject().GetComponent<CanvasScaler>();
    if (!scaler || !scaler->isEnabled()) return 1.0f;
    const Screen& screen = Screen::of(element.world());
    return scaler->scaleFor({screen.width, screen.height});
}

}  // namespace engine::ui
