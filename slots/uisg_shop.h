// The gold shop, from the lobby or the machine: six packs to choose from; "Buy" adds the
// chosen pack's gold to the balance.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "slots/scene_singleton.h"
#include "slots/shop_item_def.h"

namespace Korvo::Slots {

class UISGShop : public engine::Behaviour, public SceneSingleton<UISGShop> {
  public:
    // One pack's row: its toggle and labels.
    struct Row {
        engine::Handle<engine::ui::Toggle> toggle;
        engine::Handle<engine::ui::Text> LabelGold, LabelBonus, LabelTotal, LabelPrice;
    };

    bool visible = false;
    int selected = -1;
    engine::Handle<engine::GameObject> window;
    std::vector<Row> rows;
    engine::Handle<engine::ui::Button> buyButton, closeButton;

    void Open();
    void Close();
    // A pack's toggle: on selects it.
    void OnToggle(int item, bool on);
    void OnButtonBuy();

    void Awake() override;
    // The back key is read after every Update, so the scene behind does not take the same
    // press as its own quit question.
    void LateUpdate() override;
};

}  // namespace Korvo::Slots
