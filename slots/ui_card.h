// One playing card of the double-up game: its suit and number, which side shows, and the
// flip that turns it over halfway through.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "slots/slot_types.h"

namespace Korvo::Slots {

class UICard : public engine::Behaviour {
  public:
    CardType Symbol = CardType::Clover;
    int Number = 1;  // 1..13
    bool FrontSide = true;
    bool InFlipping = false;
    float FlippingAge = 0;
    float FlippingPeriod = 0.6f;
    engine::Handle<engine::ui::Image> picture;  // the suit, or the back while face down
    engine::Handle<engine::ui::Text> numberText;

    // Card index 0..51 = suit * 13 + number - 1; outside that range the card is left as is.
    void Set(int index, bool frontSide);
    int Index() const { return static_cast<int>(Symbol) * 13 + Number - 1; }
    bool IsRed() const { return Symbol == CardType::Heart || Symbol == CardType::Diamond; }
    // "A", "2".."10", "J", "Q", "K".
    std::string NumberText() const;
    engine::Color TextColor() const {
        return IsRed() ? engine::Color::red() : engine::Color::black();
    }
    // Turns the card over; the side changes at half the flip.
    void Flip();
    // Horizontal scale of the flip: 1 at rest, 0 at the turn.
    float FlipScale() const;

    void Awake() override;
    void Update() override;

  private:
    void Refresh();
    bool turned_ = false;
};

}  // namespace Korvo::Slots
