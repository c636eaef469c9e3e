// The machine's lobby: the gold balance, the shop and the options, the way to the
// machine, and the quit question on the back key.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "slots/scene_singleton.h"

namespace Korvo::Slots {

class SceneLobby : public engine::Behaviour, public SceneSingleton<SceneLobby> {
  public:
    engine::Handle<engine::ui::Text> goldText;
    engine::Handle<engine::ui::Button> slotButton, shopButton, optionButton;

    void OnButtonSlot();  // the machine was chosen
    void OnButtonShop();
    void OnButtonOption();

    void Awake() override;
    void Start() override;
    void Update() override;
};

}  // namespace Korvo::Slots
