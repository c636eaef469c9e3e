// A picture element: which sprite it shows, its tint and how much of it is filled
// (health bars, cooldowns).
#pragma once

#include <algorithm>
#include <string>

#include "platform/engine/ui/graphic.h"

namespace engine::ui {

class Image final : public Graphic {
  public:
    enum class Type { Simple, Sliced, Tiled, Filled };

    std::string sprite;  // sprite name, empty for none
    Type type = Type::Simple;
    bool preserveAspect = false;

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float v) { fillAmount_ = std::clamp(v, 0.0f, 1.0f); }

  private:
    float fillAmount_ = 1.0f;
};

}  // namespace engine::ui
