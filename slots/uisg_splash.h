// The splash shown over the reels for five in a row, a big win, free spins won and a
// finished free-spin series. It stays 1.6 s; half a second after it hides the machine
// goes on with the next splash.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/text.h"
#include "slots/game_result.h"
#include "slots/scene_singleton.h"

namespace Korvo::Slots {

class UISGSplash : public engine::Behaviour, public SceneSingleton<UISGSplash> {
  public:
    static constexpr float kShowTime = 1.6f;
    static constexpr float kAfterHide = 0.5f;

    bool visible = false;
    int type = -1;
    engine::Handle<engine::GameObject> window;
    engine::Handle<engine::ui::Text> text;     // the big line
    engine::Handle<engine::ui::Text> subText;  // the line below it

    void Show(int splashType, const GameResult& result);

    void Awake() override;

  private:
    void Hide();
    void Done();
};

}  // namespace Korvo::Slots
