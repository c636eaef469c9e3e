// Authored colour gradients (the health colour of the HUD, effect colours): colour keys
// and alpha keys over 0..1, blended or stepped.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "platform/engine/math.h"

namespace engine {

struct GradientColorKey {
    Color color;
    float time = 0.0f;
};

struct GradientAlphaKey {
    float alpha = 1.0f;
    float time = 0.0f;
};

enum class GradientMode : std::uint8_t { Blend, Fixed };

class Gradient {
  public:
    // White and opaque everywhere until keys are set.
    Gradient();
    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
    // time is clamped to 0..1.
    Color Evaluate(float time) const;
    const std::vector<GradientColorKey>& colorKeys() const { return colorKeys_; }
    const std::vector<GradientAlphaKey>& alphaKeys() const { return alphaKeys_; }

    GradientMode mode = GradientMode::Blend;

  private:
    std::vector<GradientColorKey> colorKeys_;
    std::vector<GradientAlphaKey> alphaKeys_;
};

// A colour from data: [r, g, b] or [r, g, b, a] in 0..1, {"r": .., "g": .., "b": .., "a": ..},
// or "#RRGGBB" / "#RRGGBBAA". Raises std::invalid_argument for anything else.
Color colorFromJson(const nlohmann::json& j);

// Authored form: {"colorKeys": [{"color": "#FF0000", "time": 0}, ...],
// "alphaKeys": [{"alpha": 1, "time": 0}, ...], "mode": "Blend"}.
void from_json(const nlohmann::json& j, Gradient& gradient);

}  // namespace engine
