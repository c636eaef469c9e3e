// Splash texts and their timing.
#include "slots/uisg_splash.h"

#include "slots/number_format.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_game.h"
#include "slots/slot_types.h"

namespace Korvo::Slots {

void UISGSplash::Show(int splashType, const GameResult& result) {
    type = splashType;
    subText.clear();
    switch (static_cast<SplashType>(splashType)) {
        case SplashType::FiveInRow:
            text = "<color=yellow>5 in Row !!!</color>";
            break;
        case SplashType::BigWin:
            text = "<color=yellow>BigWin !!!</color>";
            break;
        case SplashType::FreeSpin:
            text = "<color=yellow>" + std::to_string(result.NewFreeSpinCount) + "</color>";
            subText = "Free Spins Won !";
            if (auto* scene = SceneSlotGame::instance()) scene->freeSpinBackgroundVisible = true;
            break;
        case SplashType::FreeSpinEnd:
            text = "<color=yellow>" + plainNumber(result.FreeSpinTotalWins) + " Won !!! </color>";
            subText = std::to_string(result.FreeSpinTotalCount) + " Free Spins Completed !";
            if (auto* scene = SceneSlotGame::instance()) scene->freeSpinBackgroundVisible = false;
            break;
        default:
            text.clear();
            break;
    }
    visible = true;
    Invoke(
        "Hide", [this] { Hide(); }, kShowTime);
}

void UISGSplash::Hide() {
    visible = false;
    Invoke(
        "Done", [this] { Done(); }, kAfterHide);
}

void UISGSplash::Done() {
    if (auto* game = SlotGame::instance()) game->SplashDone();
}

}  // namespace Korvo::Slots
