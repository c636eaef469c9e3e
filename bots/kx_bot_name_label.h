// kx_BotNameLabel: the floating name over a bot, shown only to its team mates. State only:
// what the label says and whether it shows; the window client draws it.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"

class kx_BotNameLabel : public engine::Behaviour {
  public:
    std::string Text;
    bool Visible = false;

    void Show(const std::string& text, bool visible) {
        Text = text;
        Visible = visible;
    }
};
