// The blocked sign-in screen.
#include "account/kx_login_block_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "account/kx_data_base_utils.h"
#include "account/kx_veyra_data_base.h"
#include "platform/engine/calendar.h"
#include "platform/engine/prefs.h"

// Counts a blocked sign-in down and unlocks the button at its end. OnEnable turns the stored block
// into a fixed end time, Update compares that with the calendar each frame, and release clears the
// block and restores the buttons.
void kx_LoginBlockScreen::FormatCountdown(long totalSeconds, char (&out)[32]) {
    // The upper bound keeps the text within the 32 bytes; a negative count shows as 00m:00s, and
    // 125 as 02m:05s.
    totalSeconds = std::clamp(totalSeconds, 0L, 60L * 1000000L);
    std::snprintf(out, sizeof out, "%02ldm:%02lds", totalSeconds / 60, totalSeconds % 60);
}

void kx_LoginBlockScreen::OnEnable() {
    VeyraUI::SetInteractable(SignInButton, false);
    // A clock set back could leave more than a whole block: never count past one.
    const double cap = std::max(0, kx_VeyraDataBase::Instance().waitTimeAfterFailAttempts);
    remaining = std::min(kx_DataBaseUtils::LoginBlockRemainingSeconds(), cap);
    // An end that has passed, or lies under a second ahead, releases at once.
    if (remaining < 1.0) {
        release();
        return;
    }
    end_ = engine::Calendar::NowOrSystem() +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(
               std::chrono::duration<double>(remaining));
    // No count of whole seconds is -1, so the Update call below writes the first text at once.
    shown_ = -1;
    counting_ = true;
    Update();
}

void kx_LoginBlockScreen::Update() {
    if (!counting_) return;
    const std::chrono::duration<double> left = end_ - engine::Calendar::NowOrSystem();
    remaining = std::max(0.0, left.count());
    const long whole = static_cast<long>(std::floor(remaining));
    if (remaining <= 0.0) {
        release();
        return;
    }
    // The text changes only when the whole second does, not on each frame.
    if (whole == shown_) return;
    shown_ = whole;
    char text[32];
    FormatCountdown(whole, text);
    VeyraUI::SetText(CountdownText, text);
}

void kx_LoginBlockScreen::release() {
    // Stops Update from running the release again on the next frame.
    counting_ = false;
    remaining = 0.0;
    kx_DataBaseUtils::ClearLoginBlock();
    VeyraUI::SetText(CountdownText, "");
    VeyraUI::SetInteractable(SignInButton, true);
    VeyraUI::SetActive(GuestButton, kx_VeyraDataBase::Instance().allowPlayAsGuest);
}
