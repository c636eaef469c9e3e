// Slider values and their pointer control.
#include "platform/engine/ui/slider.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

// Keeps a value inside a range and maps pointer positions onto it. Every change of the value goes
// through set(), which clamps, rounds if asked and stops when nothing changed; pointer input
// reaches it through setNormalizedValue. A maximum below the minimum is raised to the minimum,
// which leaves a range of one value.
void Slider::setRange(float min, float max) {
    min_ = min;
    max_ = std::max(min, max);
    set(value_, true);
}

void Slider::setWholeNumbers(bool whole) {
    whole_ = whole;
    set(value_, true);
}

void Slider::set(float v, bool notify) {
    // NaN would pass through the clamp and, equal to nothing, be stored and count as a change.
    if (std::isnan(v)) return;
    v = std::clamp(v, min_, max_);
    if (whole_) v = std::round(v);
    if (v == value_) return;
    value_ = v;
    if (notify) onValueChanged.Invoke(value_);
}

float Slider::normalizedValue() const {
    return max_ == min_ ? 0.0f : (value_ - min_) / (max_ - min_);
}

void Slider::setNormalizedValue(float t) {
    setValue(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f));
}

void Slider::fromPointer(const PointerEventData& e) {
    if (!IsInteractable()) return;
    const Rect r = rectTransform()->screenRect();
    float t = 0.0f;
    switch (direction) {
        case Direction::LeftToRight:
            t = r.size.x > 0 ? (e.position.x - r.position.x) / r.size.x : 0;
            break;
        case Direction::RightToLeft:
            // Mirrored: a press 50 into a width of 200 gives 0.75 instead of 0.25.
            t = r.size.x > 0 ? 1 - (e.position.x - r.position.x) / r.size.x : 0;
            break;
        case Direction::BottomToTop:
            t = r.size.y > 0 ? (e.position.y - r.position.y) / r.size.y : 0;
            break;
        case Direction::TopToBottom:
            t = r.size.y > 0 ? 1 - (e.position.y - r.position.y) / r.size.y : 0;
            break;
    }
    // A drag can run past the rectangle, giving t below 0 or above 1; the clamp in there holds it
    // at the ends.
    setNormalizedValue(t);
}

}  // namespace engine::ui
