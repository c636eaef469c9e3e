// The gold shop, from the lobby or the machine: six packs to choose from; "Buy" adds the
// chosen pack's gold to the balance.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "slots/scene_singleton.h"
#include "slots/shop_item_def.h"

namespace Korvo::Slots {

class UISGShop : public engine::Behaviour, public SceneSingleton<UISGShop> {
  public:
    // The labels of one pack's row.
    struct Row {
        std::string LabelGold, LabelBonus, LabelTotal, LabelPrice;
    };

    bool visible = false;
    int selected = -1;
    std::vector<Row> rows;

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
