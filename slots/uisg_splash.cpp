// Splash texts and their timing.
#include "slots/uisg_splash.h"

#include "slots/number_format.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_game.h"
#include "slots/slot_types.h"
#include "slots/slot_ui.h"

namespace Korvo::Slots {

// Shows one splash at a time and hands control back to the machine by timers: Show fills the texts
// and starts the first, Hide takes the window away and starts the second, and Done calls
// SplashDone. The free-spin splashes also switch the scene's background, on when spins are won and
// off when the series ends.
void UISGSplash::Awake() {
    claim(*this);
    auto& w = ui::AddWindow(gameObject(), "Window");
    window = &w;
    ui::AddImage(w, "Background", {0, 0}, {900, 400}, "SplashBackground").raycastTarget = false;
    text = &ui::AddText(w, "Text", {0, 60}, {800, 140});
    subText = &ui::AddText(w, "SubText", {0, -90}, {800, 80});
}

void UISGSplash::Show(int splashType, const GameResult& result) {
    type = splashType;
    std::string big, small;
    switch (static_cast<SplashType>(splashType)) {
        case SplashType::FiveInRow:
            big = "<color=yellow>5 in Row !!!</color>";
            break;
        case SplashType::BigWin:
            big = "<color=yellow>BigWin !!!</color>";
            break;
        case SplashType::FreeSpin:
            // Counts the spins just won, while the closing splash below reports the totals of the
            // whole series.
            big = "<color=yellow>" + std::to_string(result.NewFreeSpinCount) + "</color>";
            small = "Free Spins Won !";
            if (auto* scene = SceneSlotGame::instance()) scene->ShowFreeSpinBackground(true);
            break;
        case SplashType::FreeSpinEnd:
            big = "<color=yellow>" + plainNumber(result.FreeSpinTotalWins) + " Won !!! </color>";
            small = std::to_string(result.FreeSpinTotalCount) + " Free Spins Completed !";
            if (auto* scene = SceneSlotGame::instance()) scene->ShowFreeSpinBackground(false);
            break;
        // An unknown type shows empty texts but still runs both timers, so the machine gets its
        // SplashDone and does not wait forever.
        default:
            break;
    }
    ui::SetText(text, big);
    ui::SetText(subText, small);
    visible = true;
    ui::SetShown(window, true);
    Invoke(
        "Hide", [this] { Hide(); }, kShowTime);
}

void UISGSplash::Hide() {
    visible = false;
    ui::SetShown(window, false);
    Invoke(
        "Done", [this] { Done(); }, kAfterHide);
}

void UISGSplash::Done() {
    if (auto* game = SlotGame::instance()) game->SplashDone();
}

}  // namespace Korvo::Slots
