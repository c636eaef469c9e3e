// Card faces and the flip.
#include "slots/ui_card.h"

#include <cmath>

#include "platform/engine/time.h"
#include "slots/slot_ui.h"

namespace Korvo::Slots {

namespace {
// Draws one card and animates its turn. Set and Flip change the state, Refresh copies suit, number
// and side into the picture and text, and Update moves a running flip on each frame. The sprites
// are looked up by CardType value, so this order must match the enum's.
constexpr const char* kSuitSprites[] = {"Clover", "Heart", "Spade", "Diamond"};
}

void UICard::Awake() {
    picture = &ui::AddImage(gameObject(), "Picture", {0, 0}, {180, 260}, "CardBack");
    numberText = &ui::AddText(gameObject(), "Number", {-60, 100}, {60, 60});
    Refresh();
}

void UICard::Refresh() {
    if (auto* p = picture.get())
        p->sprite = FrontSide ? kSuitSprites[static_cast<int>(Symbol)] : "CardBack";
    if (auto* t = numberText.get()) {
        t->setText(FrontSide ? NumberText() : "");
        t->color = TextColor();
    }
}

void UICard::Set(int index, bool frontSide) {
    if (index < 0 || index >= 52) return;
    // Index 25 gives suit 25 / 13 = 1 and number 25 % 13 + 1 = 13, a king.
    Symbol = static_cast<CardType>(index / 13);
    Number = index % 13 + 1;
    FrontSide = frontSide;
    InFlipping = false;
    Refresh();
}

std::string UICard::NumberText() const {
    switch (Number) {
        case 1:
            return "A";
        case 11:
            return "J";
        case 12:
            return "Q";
        case 13:
            return "K";
        default:
            return std::to_string(Number);
    }
}

void UICard::Flip() {
    InFlipping = true;
    FlippingAge = 0;
    turned_ = false;
}

float UICard::FlipScale() const {
    if (!InFlipping) return 1.f;
    // With a period of 0.6, age 0.3 gives |cos(pi / 2)| = 0 and age 0.6 gives |cos(pi)| = 1.
    return std::fabs(std::cos(FlippingAge / FlippingPeriod * 3.14159265f));
}

void UICard::Update() {
    if (!InFlipping) return;
    FlippingAge += engine::Time::deltaTime();
    // The age stays past the half for the rest of the flip, so turned_ keeps the side from
    // changing again.
    if (!turned_ && FlippingAge >= FlippingPeriod / 2.f) {
        turned_ = true;
        FrontSide = !FrontSide;
        Refresh();
    }
    // Cleared before the scale is set, so that the last frame leaves the card at exactly 1.
    if (FlippingAge >= FlippingPeriod) InFlipping = false;
    if (auto* p = picture.get()) p->transform().setLocalScale({FlipScale(), 1, 1});
}

}  // namespace Korvo::Slots
