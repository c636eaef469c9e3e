// The shop's rows, selection and purchase.
#include "slots/uisg_shop.h"

#include "platform/engine/input.h"
#include "slots/number_format.h"
#include "slots/qe_setting.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_game.h"
#include "slots/slot_sound.h"
#include "slots/slot_ui.h"

namespace Korvo::Slots {

// Builds the shop window once from shopItems() and then only shows and hides it. The toggles
// report to OnToggle, which keeps `selected` as an index into that list or -1, and OnButtonBuy
// credits the pack it points to and closes. The shared uiState is 1 while the shop is open and 0
// after it closes. Widget callbacks hold a handle, not a bare pointer, so they do nothing once the
// shop is gone.
void UISGShop::Awake() {
    claim(*this);
    engine::Handle<UISGShop> self(this);
    auto& w = ui::AddWindow(gameObject(), "Window");
    window = &w;
    ui::AddImage(w, "Background", {0, 0}, {1400, 900}, "ShopBackground");
    auto& group = w.AddComponent<engine::ui::ToggleGroup>();
    // Lets the group have no toggle on, the state each Open starts from.
    group.allowSwitchOff = true;
    rows.clear();
    const auto& items = shopItems();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const auto& item = items[i];
        // Three packs to a row: pack 4 has column 1 and row 1, so it lies at x 0, y -150.
        const float x = -450.f + 450.f * static_cast<float>(i % 3);
        const float y = 180.f - 330.f * static_cast<float>(i / 3);
        auto& toggle = ui::AddToggle(w, item.name, "", {x, y}, {400, 300}, [self, i](bool on) {
            if (auto* s = self.get()) s->OnToggle(i, on);
        });
        toggle.setGroup(&group);
        auto& cell = toggle.gameObject();
        Row row;
        row.toggle = &toggle;
        row.LabelGold =
            &ui::AddText(cell, "LabelGold", {0, 90}, {360, 50}, formatNumber(item.coin, "##0,0"));
        row.LabelBonus = &ui::AddText(cell, "LabelBonus", {0, 30}, {360, 40},
                                      std::to_string(item.bonus) + " % Bonus");
        row.LabelTotal = &ui::AddText(cell, "LabelTotal", {0, -30}, {360, 50},
                                      formatNumber(item.total, "##0,0"));
        row.LabelPrice = &ui::AddText(cell, "LabelPrice", {0, -100}, {360, 50}, item.price);
        rows.push_back(row);
    }
    buyButton = &ui::AddButton(w, "Buy", "Buy", {0, -400}, {260, 80}, [self] {
        if (auto* s = self.get()) s->OnButtonBuy();
    });
    closeButton = &ui::AddButton(w, "ButtonClose", "X", {660, 410}, {60, 60}, [self] {
        if (auto* s = self.get()) {
            PlayButtonSound();
            s->Close();
        }
    });
}

void UISGShop::Open() {
    visible = true;
    ui::SetShown(window, true);
    selected = -1;
    // Cleared without notifying, or OnToggle would run and play the button sound on opening.
    for (auto& row : rows)
        if (row.toggle) row.toggle->SetIsOnWithoutNotify(false);
    SceneSlotGame::uiState() = 1;
}

void UISGShop::Close() {
    // A hidden shop must leave uiState alone, so only a real close resets it.
    if (!visible) return;
    visible = false;
    ui::SetShown(window, false);
    SceneSlotGame::uiState() = 0;
}

void UISGShop::OnToggle(int item, bool on) {
    PlayButtonSound();
    if (item < 0 || item >= static_cast<int>(shopItems().size())) return;
    // An off report clears the choice only if it is still the current one, so changing from pack 1
    // to 4 ends with 4 whichever toggle reports first.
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
    // A running machine keeps its own Gold, so it is raised together with the stored balance.
    if (auto* game = SlotGame::instance()) game->Gold += static_cast<float>(total);
    QeSetting::Save();
    Close();
}

void UISGShop::LateUpdate() {
    if (visible && engine::Input::GetKeyDown(engine::KeyCode::Escape)) Close();
}

}  // namespace Korvo::Slots
