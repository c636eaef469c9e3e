// The name over a player's head, as state the HUD draws: the owner's name, its colour, and
// whether it shows (team mates' always, enemies' only to a spectator).
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/behaviour.h"
#include "platform/engine/math.h"

class kx_NamePlateDrawer : public engine::Behaviour {
  public:
    float heightAboveHead = 0.4f;
    engine::Color color = engine::Color::white();

    const std::string& text() const { return text_; }
    // A player's name as typed: shown as plain text, never as markup.
    void SetName(std::string_view name) { text_ = std::string(name); }
    bool isShown() const { return shown_ && isActiveAndEnabled(); }
    void Show(bool shown) { shown_ = shown; }

  private:
    std::string text_;
    bool shown_ = false;
};
