// The shop's rows, selection and purchase.
#include "slots/uisg_shop.h"

#include "platform/engine/input.h"
#include "slots/number_format.h"
#include "slots/qe_setting.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_game.h"
#include "slots/slot_sound.h"

namespace Korvo::Slots {

void UISGShop::Awake() {
    claim(*this);
    rows.clear();
    for (const auto& item : shopItems())
        rows.push_back({formatNumber(item.coin, "##0,0"), std::to_string(item.bonus) + " % Bonus",
                        formatNumber(item.total, "##0,0"), item.price});
}

void UISGShop::Open() {
    visible = true;
    selected = -1;
    SceneSlotGame::uiState() = 1;
}

void UISGShop::Close() {
    if (!visible) return;
    visible = false;
    SceneSlotGame::uiState() = 0;
}

void UISGShop::OnToggle(int item, bool on) {
    PlayButtonSound();
    if (item < 0 || item >= static_cast<int>(shopItems().size())) return;
    if (on)
        selected = item;
    else if (selected == item)
        selected = -1;
}

void UISGShop::OnButtonBuy() {
    PlayButtonSound();
    if (!visible || selected < 0) return;
    const int total = shopItems()[selected].total;
    QeSetting::SetGoldBalance(QeSetting::GoldBalance() + total);
    if (auto* game = SlotGame::instance()) game->Gold += static_cast<float>(total);
    QeSetting::Save();
    Close();
}

void UISGShop::LateUpdate() {
    if (visible && engine::Input::GetKeyDown(engine::KeyCode::Escape)) Close();
}

}  // namespace Korvo::Slots
