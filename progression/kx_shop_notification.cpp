// The shop's notice.
#include "progression/kx_shop_notification.h"

#include <algorithm>
#include <cctype>

// Keeps one notice at a time: Show replaces the text and cancels a pending hide, and Hide restarts
// the delay, so an older timer cannot cut a newer notice short.
void kx_ShopNotification::Show(const std::string& text) {
    text_ = text;
    std::transform(text_.begin(), text_.end(), text_.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    shown_ = true;
    CancelInvoke("Hide");
}

void kx_ShopNotification::Hide(float delay) {
    CancelInvoke("Hide");
    Invoke(
        "Hide", [this] { shown_ = false; }, delay);
}
