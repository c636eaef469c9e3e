// The screen of a blocked sign-in: a countdown to the stored end of the block, and the
// sign-in button enabled again when it has run out. The countdown reads the world's
// calendar and allocates nothing per frame.
#pragma once

#include <chrono>

#include "account/veyra_ui.h"
#include "platform/engine/behaviour.h"

class kx_LoginBlockScreen : public engine::Behaviour {
  public:
    VeyraUI::TextRef CountdownText;
    VeyraUI::ButtonRef SignInButton;
    VeyraUI::ObjectRef GuestButton;
    double remaining = 0.0;  // seconds

    // Whole seconds the countdown shows ("{0:D2}m:{1:D2}s" of the total).
    static void FormatCountdown(long totalSeconds, char (&out)[32]);

  protected:
    void OnEnable() override;
    void Update() override;

  private:
    void release();
    std::chrono::system_clock::time_point end_{};
    long shown_ = -1;
    bool counting_ = false;
};
