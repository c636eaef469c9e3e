// The double-up game's rounds: deal, guess, reveal, move the history on, finish.
#include "slots/ui_double_game.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "slots/number_format.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_sound.h"
#include "slots/slot_ui.h"

namespace Korvo::Slots {

namespace {
// Runs one double-up session from Open to Hide. A guess locks the input, starts the centre card's
// flip and stores its outcome, which Reveal applies once the flip's time has passed. A right guess
// before the last round leads to MoveEnd, which shifts the cards along and unlocks the input. A
// wrong guess or the last round goes through Finish to a delayed Hide, while taking the win does
// both at once. InputEnabled and InShowResult keep the buttons out between steps, and finished_
// limits onFinish to one call per opening.
engine::Handle<UICard> makeCard(engine::GameObject& parent, const std::string& name,
                                engine::Vector2 at) {
    auto& panel = engine::ui::CreatePanel(parent, name);
    panel.GetComponent<engine::ui::RectTransform>()->place(at, {180, 260});
    return engine::Handle<UICard>(&panel.AddComponent<UICard>());
}
}  // namespace

namespace {
constexpr const char* kAnimatorAsset = "slots/double_game_animator";
}

void UIDoubleGame::Awake() {
    claim(*this);
    auto& anim = gameObject().AddComponent<engine::Animator>();
    animator = engine::Handle<engine::Animator>(&anim);
    // The game can be played without the controller: Play then only records the names, and Reveal
    // sets a timer for MoveEnd.
    try {
        anim.setController(engine::AnimatorController::Load(kAnimatorAsset));
        anim.addEventHandler("OnMoveEnd", [this](const engine::AnimationEvent&) { MoveEnd(); });
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("The double-up animations are missing: ") + e.what());
    }
    // The button callbacks hold this handle and check it on each press, so a press that finds no
    // dialog does nothing.
    engine::Handle<UIDoubleGame> self(this);
    auto& w = ui::AddWindow(gameObject(), "Window");
    window = &w;
    ui::AddImage(w, "Background", {0, 0}, {1600, 1000}, "DoubleBackground");
    titleText = &ui::AddText(w, "Title", {0, 420}, {900, 80});
    doubleBackground = &ui::AddImage(w, "DoubleBackground", {-500, 250}, {400, 140}, "Offer");
    doubleText = &ui::AddText(doubleBackground->gameObject(), "Text", {0, 0}, {380, 120});
    quadrupleBackground = &ui::AddImage(w, "QuadrupleBackground", {500, 250}, {400, 140}, "Offer");
    quadrupleText = &ui::AddText(quadrupleBackground->gameObject(), "Text", {0, 0}, {380, 120});
    // Cards that are already set are kept and only missing ones are built. An empty right-hand row
    // gets its five cards at x = 250, 360, 470, 580 and 690.
    if (!CardDeck) CardDeck = makeCard(w, "CardDeck", {-500, -20});
    if (!CardCenter) CardCenter = makeCard(w, "CardCenter", {0, -20});
    while (CardsRight.size() < 5) {
        const float x = 250.f + 110.f * static_cast<float>(CardsRight.size());
        CardsRight.push_back(
            makeCard(w, "CardRight" + std::to_string(CardsRight.size()), {x, -20}));
    }
    redButton = &ui::AddButton(w, "ButtonRed", "Red", {-500, -330}, {200, 80}, [self] {
        if (auto* s = self.get()) s->OnButtonColor(0);
    });
    blackButton = &ui::AddButton(w, "ButtonBlack", "Black", {-280, -330}, {200, 80}, [self] {
        if (auto* s = self.get()) s->OnButtonColor(1);
    });
    static constexpr const char* kSuits[] = {"Clover", "Heart", "Spade", "Diamond"};
    suitButtons.clear();
    for (int suit = 0; suit < 4; ++suit) {
        auto& button =
            ui::AddButton(w, std::string("Button") + kSuits[suit], kSuits[suit],
                          {20.f + 150.f * static_cast<float>(suit), -330}, {140, 80}, [self, suit] {
                              if (auto* s = self.get())
                                  s->OnButtonSuit(static_cast<CardType>(suit));
                          });
        suitButtons.emplace_back(&button);
    }
    takeButton = &ui::AddButton(w, "ButtonTake", "Take", {0, -440}, {260, 80}, [self] {
        if (auto* s = self.get()) s->OnButtonTake();
    });
}

int UIDoubleGame::NextCard() {
    // The remainder keeps the index inside Deck, which must not be empty. Open draws seven cards
    // and each move one more, so five rounds with five history cards use 7 + 4 = 11 of the 52.
    const int card = Deck[CardIndexInDeck % Deck.size()];
    ++CardIndexInDeck;
    return card;
}

void UIDoubleGame::Open(float win) {
    // CoinStart stays at this value as the base for the reported gain or loss, while CoinWins
    // changes with each reveal.
    CoinStart = CoinWins = win;
    SelectCount = 0;
    finished_ = false;
    InShowResult = false;
    // A uniform shuffle: sorting with a comparator that answers at random is neither
    // uniform nor a valid ordering for a sort.
    Deck.resize(52);
    for (int i = 0; i < 52; ++i) Deck[i] = i;
    auto& random = engine::RandomSource::of(world());
    // A Fisher-Yates shuffle: each place from the last down swaps with one at or below it, itself
    // included.
    for (int i = 51; i > 0; --i) std::swap(Deck[i], Deck[random.range(0, i + 1)]);
    CardIndexInDeck = 0;
    for (auto& card : CardsRight)
        if (card) card->Set(NextCard(), true);
    if (CardCenter) CardCenter->Set(NextCard(), false);
    if (CardDeck) CardDeck->Set(NextCard(), false);
    visible = true;
    ui::SetShown(window, true);
    ui::SetShown(window, true);
    RefreshTexts();
    Play("Show");
    InputEnabled = true;
    SceneSlotGame::uiState() = 1;
}

void UIDoubleGame::RefreshTexts() {
    ui::SetText(titleText,
                "Win <color=yellow>" + formatNumber(CoinWins, "#,##0.0") + "</color> Credits");
    // After the last round there is nothing left to guess for, so both offers go blank.
    if (SelectCount >= SelectCountMax) {
        ui::SetText(doubleText, "");
        ui::SetText(quadrupleText, "");
        return;
    }
    ui::SetText(doubleText, "Double to \n<color=yellow>" + formatNumber(2.0 * CoinWins, "#,##0.0") +
                                "</color> credits");
    ui::SetText(quadrupleText, "Quadruple to \n<color=yellow>" +
                                   formatNumber(4.0 * CoinWins, "#,##0.0") + "</color> credits");
}

void UIDoubleGame::OnButtonColor(int color) {
    PlayButtonSound();
    if (!InputEnabled || InShowResult || !CardCenter) return;
    const bool red = CardCenter->IsRed();
    // Choosing 0 on a red card compares true with true, and choosing 1 on a black card compares
    // false with false; both count as right.
    Guess((color == 0) == red, 2);
}

void UIDoubleGame::OnButtonSuit(CardType suit) {
    PlayButtonSound();
    if (!InputEnabled || InShowResult || !CardCenter) return;
    Guess(CardCenter->Symbol == suit, 4);
}

void UIDoubleGame::Guess(bool correct, int factor) {
    if (correct)
        if (auto* sound = SlotSound::instance()) sound->Play(3);
    // Both flags are set before the flip starts, so no second guess or take can slip in before the
    // reveal. MoveEnd or the next Open enables the input again.
    InputEnabled = false;
    InShowResult = true;
    ++SelectCount;
    CardCenter->Flip();
    pendingCorrect_ = correct;
    pendingFactor_ = factor;
    Invoke(
        "Reveal", [this] { Reveal(); }, CardCenter->FlippingPeriod);
}

void UIDoubleGame::Reveal() {
    if (!pendingCorrect_) {
        CoinWins = 0;
        RefreshTexts();
        // Winnings are not reported between rounds, so the loss is the starting stake and not the
        // grown sum: a stake of 10 that had reached 40 reports -10.
        Finish(-CoinStart);  // the whole stake is lost
        Invoke(
            "Hide", [this] { Hide(); }, kHideDelay);
        return;
    }
    CoinWins *= static_cast<float>(pendingFactor_);
    // Guess has already counted this round, so with a maximum of 5 the fifth right guess skips the
    // move and ends the game.
    if (SelectCount < SelectCountMax) {
        RefreshTexts();
        Play("Move");
        // With a controller the OnMoveEnd event calls MoveEnd; without one this timer must, or the
        // input would stay locked.
        if (!animator || !animator->hasController())
            Invoke(
                "MoveEnd", [this] { MoveEnd(); }, kMoveAnimationLength);
        return;
    }
    RefreshTexts();
    // Only the gain over the stake is reported: 10 doubled and then quadrupled is 80, which gives
    // 70.
    Finish(CoinWins - CoinStart);
    Invoke(
        "Hide", [this] { Hide(); }, kHideDelay);
}

void UIDoubleGame::Play(const std::string& animation) {
    animations.push_back(animation);
    if (auto* a = animator.get(); a && a->hasController()) a->Play(animation, 0, 0.f);
}

void UIDoubleGame::MoveEnd() {
    if (!InShowResult) return;  // a stray end of the animation
    // Goes from the oldest card up, so each neighbour is read before it is overwritten. History 1
    // 2 3 4 5 with centre card 6 becomes 2 3 4 5 6.
    for (size_t i = 0; i + 1 < CardsRight.size(); ++i)
        if (CardsRight[i] && CardsRight[i + 1])
            CardsRight[i]->Set(CardsRight[i + 1]->Index(), true);
    if (!CardsRight.empty() && CardsRight.back() && CardCenter)
        CardsRight.back()->Set(CardCenter->Index(), true);
    // The order matters: the centre card has just been copied into the history, so it can take the
    // waiting card, and only then may the waiting card be replaced from the deck.
    if (CardCenter && CardDeck) CardCenter->Set(CardDeck->Index(), false);
    if (CardDeck) CardDeck->Set(NextCard(), false);
    InShowResult = false;
    InputEnabled = true;
}

void UIDoubleGame::OnButtonTake() {
    PlayButtonSound();
    // Taking is refused while a guess is being revealed, so a guess once made has to be played
    // out.
    if (!InputEnabled || InShowResult || finished_) return;
    InputEnabled = false;
    Finish(CoinWins - CoinStart);
    Play("Hide");
    Hide();
}

void UIDoubleGame::Finish(float delta) {
    if (finished_) return;
    finished_ = true;
    if (onFinish) onFinish(delta);
}

// Reached only after Finish, so the result has been reported by the time the window goes away.
void UIDoubleGame::Hide() {
    visible = false;
    ui::SetShown(window, false);
    ui::SetShown(window, false);
    InputEnabled = false;
    InShowResult = false;
    SceneSlotGame::uiState() = 0;
}

void UIDoubleGame::Update() {
    if (!visible || !InputEnabled) return;
    // The offers pulse so the player sees them waiting.
    const float t = engine::Time::time() * 2.f;
    const float r = engine::Mathf::Repeat(t, 2.f);
    // r runs from 0 to 2 once a second, so grey rises from 0.5 to 0.75 at r = 1 and falls back to
    // 0.5.
    const float grey = 0.5f + 0.25f * (1.f - std::fabs(r - 1.f));
    for (auto* background : {doubleBackground.get(), quadrupleBackground.get()})
        if (background) background->color = engine::Color(grey, grey, grey, 1.f);
}

}  // namespace Korvo::Slots
