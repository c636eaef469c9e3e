// The double-up card game offered after a win: guess the colour of the hidden card to
// double the stake or its suit to quadruple it, up to five times, or take what is won.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/animator.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "slots/scene_singleton.h"
#include "slots/ui_card.h"

namespace Korvo::Slots {

class UIDoubleGame : public engine::Behaviour, public SceneSingleton<UIDoubleGame> {
  public:
    engine::Handle<UICard> CardDeck;                 // the face-down card waiting to come next
    engine::Handle<UICard> CardCenter;               // the card to guess
    std::vector<engine::Handle<UICard>> CardsRight;  // five history cards, oldest first
    int SelectCountMax = 5;
    int SelectCount = 0;
    float CoinStart = 0;
    float CoinWins = 0;
    std::vector<int> Deck;  // the 52 cards, shuffled on open
    int CardIndexInDeck = 0;
    bool InShowResult = false;
    bool InputEnabled = false;

    // What the dialog shows.
    bool visible = false;
    engine::Handle<engine::GameObject> window;
    engine::Handle<engine::ui::Text> titleText, doubleText, quadrupleText;
    engine::Handle<engine::ui::Image> doubleBackground, quadrupleBackground;
    engine::Handle<engine::ui::Button> redButton, blackButton, takeButton;
    std::vector<engine::Handle<engine::ui::Button>> suitButtons;  // by CardType
    std::vector<std::string> animations;        // every animation played, in order
    engine::Handle<engine::Animator> animator;  // "Show", "Move" (ends the move), "Hide"

    // Told the gain (negative for a loss) when the game ends; the scene binds its
    // OnDoubleGameEnd here.
    std::function<void(float delta)> onFinish;

    // Without the authored animations the move ends after this long.
    static constexpr float kMoveAnimationLength = 0.5f;
    static constexpr float kHideDelay = 1.5f;

    void Open(float win);
    // 0 red, 1 black.
    void OnButtonColor(int color);
    void OnButtonSuit(CardType suit);
    void OnButtonTake();

    void Awake() override;
    void Update() override;

  private:
    void Guess(bool correct, int factor);
    void Reveal();
    void MoveEnd();
    void Finish(float delta);
    void Hide();
    void RefreshTexts();
    int NextCard();
    void Play(const std::string& animation);

    bool finished_ = false;
    bool pendingCorrect_ = false;
    int pendingFactor_ = 1;
};

}  // namespace Korvo::Slots
