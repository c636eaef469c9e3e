// kx_ShopNotification: the shop's short notice (a purchase credited, a store purchase that
// did not go through), shown in upper case and hidden after a delay.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"

class kx_ShopNotification : public engine::Behaviour {
  public:
    void Show(const std::string& text);
    void Hide(float delay);
    bool isShown() const { return shown_; }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    bool shown_ = false;
};
