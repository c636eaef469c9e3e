// The class customisation screen.
#include "progression/kx_class_customize.h"

#include <algorithm>
#include <cctype>

#include "account/kx_data_base.h"
#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "progression/kx_class_manager.h"
#include "progression/kx_level_manager.h"
#include "progression/shop_types.h"

namespace {
// Runs the class customisation screen by filling plain UI state from the class manager, the weapon
// table and the account. ShowList builds the rows for one slot and remembers the slot; ChangeSlot
// then puts the chosen row's weapon into the manager's loadout, so it depends on the ShowList
// before it. Choices change the manager at once, and SaveClass asks it to store them. The displays
// are derived from m_Class, which therefore has to be set before they are refreshed.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}
}  // namespace

void kx_ClassCustomize::Start() {
    if (kx_ClassManager* m = kx_ClassManager::Instance()) {
        // Init runs before playerClass is read, so the screen opens on the class that Init leaves
        // set.
        m->Init();
        m_Class = m->playerClass;
    }
    TakeCurrentClass();
    highlightClassButton();
}

void kx_ClassCustomize::showInPreview(int gunID) {
    if (kx_SoldierPreview* preview = SoldierPreview.get()) preview->ShowWeapon(gunID);
}

void kx_ClassCustomize::highlightClassButton() {
    // The normal size is taken once, before any button is enlarged. Reading it again later could
    // pick up a first button already 10 taller, and the buttons would keep growing.
    if (defaulClassSize == engine::Vector2{0, 0})
        if (engine::ui::RectTransform* first = UI.ClassButtons[0].get())
            defaulClassSize = first->sizeDelta;
    for (std::size_t c = 0; c < UI.ClassButtons.size(); ++c)
        if (engine::ui::RectTransform* button = UI.ClassButtons[c].get()) {
            // Every button is reset first, so the previously chosen one shrinks back.
            button->sizeDelta = defaulClassSize;
            if (c == static_cast<std::size_t>(m_Class)) button->sizeDelta.y += 10.0f;
        }
}

void kx_ClassCustomize::showSlot(int slot) {
    kx_ClassManager* m = kx_ClassManager::Instance();
    if (!m) return;
    const int id = m->Loadout(m_Class).Slot(slot);
    HudClassContent& ui = UI.slotsUI[static_cast<std::size_t>(slot)];
    // Cleared before the checks, so a slot without a valid weapon shows "None" and not the weapon
    // displayed before.
    ui = {};
    const WeaponItemData* item = m->Weapons(m_Class).Find(id);
    const kx_GameData* data = kx_GameData::Instance();
    // The weapon must be in the class's list and its id inside the table; GetWeapon is reached
    // only then.
    if (!item || !data || id < 0 || id >= static_cast<int>(data->AllWeapons.size())) return;
    const kx_GunInfo& g = data->GetWeapon(id);
    ui.WeaponNameText = upper(g.Name);
    ui.Icon = g.GunIcon;
    // Damage is scaled against 100 and accuracy against 5: 45 damage gives 0.45 and accuracy 4
    // gives 0.8. The fire rate is used unscaled.
    ui.DamageSlider = static_cast<float>(g.Damage) / 100.0f;
    ui.AccuracySlider = static_cast<float>(g.Accuracy) / 5.0f;
    ui.RateSlider = g.FireRate;
}

void kx_ClassCustomize::TakeCurrentClass() {
    if (kx_ClassManager* m = kx_ClassManager::Instance())
        showInPreview(m->Loadout(m_Class).Primary);
    for (int s = 0; s < 4; ++s) showSlot(s);
    UI.ClassText = upper(std::string(enumName(m_Class)) + " Class");
}

void kx_ClassCustomize::ChangeClass(PlayerClass newClass) {
    kx_ClassManager* m = kx_ClassManager::Instance();
    // Skipped only if screen and manager both hold the class already; if they differ, choosing the
    // class shown still brings the manager in line.
    if (!m || (newClass == m_Class && newClass == m->playerClass)) return;
    m_Class = newClass;
    m->playerClass = newClass;
    engine::PlayerPrefs::SetInt(PropertiesKeys::PlayerClassKey(), static_cast<int>(newClass));
    TakeCurrentClass();
    // The choice is stored under this key as well as PlayerClassKey(), so the two have to be
    // written together.
    engine::PlayerPrefs::SetInt("ClassID", static_cast<int>(newClass));
    highlightClassButton();
}

kx_ClassInfoUI kx_ClassCustomize::GetInfo(const WeaponItemData& item, int slot, int listIndex,
                                          PlayerClass forClass) {
    kx_ClassInfoUI row;
    row.ID = item.GunID;
    row.ClassId = slot;
    row.ListID = listIndex;
    const kx_GameData* data = kx_GameData::Instance();
    // An id outside the table yields a row with its ids but no name or icon.
    if (!data || item.GunID < 0 || item.GunID >= static_cast<int>(data->AllWeapons.size()))
        return row;
    const kx_GunInfo& g = data->GetWeapon(item.GunID);
    row.NameText = upper(g.Name);
    row.Icon = g.GunIcon;
    // A weapon the class already carries cannot be picked a second time.
    if (kx_ClassManager* m = kx_ClassManager::Instance())
        row.interactable = !m->isEquiped(item.GunID, forClass);
    if (g.Price > 0 && kx_DataBase::Instance()) {
        // With an account a priced weapon is locked until bought; its level does not count.
        row.LockedText = "PRICE: $" + std::to_string(g.Price);
        const LoginUserInfo* user = kx_DataBase::LocalLoggedUser();
        kx_ShopUserData owned;
        if (user) owned.GetInfo(user->ShopData.rawItems);
        row.LevelLock = !owned.Owns(ShopItemType::Weapon, item.GunID);
    } else if (data->LockWeaponsByLevel) {
        const kx_LevelManager* levels = kx_LevelManager::Instance();
        const int level = levels ? levels->GetLevelID() : 0;
        // Applies to free weapons, and to priced ones when there is no account database. Level 3
        // against LevelUnlock 5 locks the row; without a level manager the level counts as 0.
        if (level < g.LevelUnlock) {
            row.LockedText = "REQUIRE LEVEL: " + std::to_string(g.LevelUnlock);
            row.LevelLock = true;
        }
    }
    // Only ever switches the row off, so an equipped weapon stays unselectable even when it is not
    // locked.
    if (row.LevelLock) row.interactable = false;
    return row;
}

void kx_ClassCustomize::ShowList(int slot) {
    kx_ClassManager* m = kx_ClassManager::Instance();
    if (!m || slot < 0 || slot > 3) return;
    CurrentSlot = slot;
    std::vector<kx_ClassInfoUI>& rows = UI.rows;
    rows.clear();
    const kx_GameData* data = kx_GameData::Instance();
    const auto& list = m->Weapons(m_Class).AllWeapons;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const WeaponItemData& item = list[i];
        // The id is checked here because GetWeapon is called with it just below.
        if (!item.isEnabled || !data || item.GunID < 0 ||
            item.GunID >= static_cast<int>(data->AllWeapons.size()))
            continue;
        if (!m->Allowed(slot).Allows(data->GetWeapon(item.GunID).Type)) continue;
        // The index passed is the place in the class's full list, not the row number: if entries 1
        // and 2 are filtered out, entry 3 becomes row 1 with ListID 3.
        rows.push_back(GetInfo(item, slot, static_cast<int>(i), m_Class));
    }
    UI.PanelWeaponList = true;
    // A fade still running from an earlier list would raise the new rows' alpha a second time each
    // frame.
    if (fade_) StopCoroutine(fade_);
    // The screen is a parameter, not a capture: a coroutine copies its parameters into its frame,
    // while captures live in the lambda object, which is gone after this statement.
    fade_ = StartCoroutine([](kx_ClassCustomize* self) -> engine::Routine {
        for (float elapsed = 0;;) {
            co_await engine::NextFrame{};
            const float dt = engine::Time::deltaTime();
            elapsed += dt;
            bool done = true;
            for (std::size_t i = 0; i < self->UI.rows.size(); ++i) {
                kx_ClassInfoUI& row = self->UI.rows[i];
                // Row i waits i times kRowFadeStep and then takes half a second to reach full
                // alpha. Waiting rows are still at 0, which keeps the loop alive; an empty list
                // ends after one frame.
                if (elapsed >= static_cast<float>(i) * kRowFadeStep)
                    row.Alpha = std::min(1.0f, row.Alpha + 2.0f * dt);
                done = done && row.Alpha >= 1.0f;
            }
            if (done) co_return;
        }
    }(this));
}

void kx_ClassCustomize::ChangeSlot(int row) {
    kx_ClassManager* m = kx_ClassManager::Instance();
    const std::vector<kx_ClassInfoUI>& rows = UI.rows;
    // Rows that are locked or already equipped are refused here too, whatever the widget lets
    // through.
    if (!m || row < 0 || row >= static_cast<int>(rows.size()) ||
        !rows[static_cast<std::size_t>(row)].interactable)
        return;
    const int gunID = rows[static_cast<std::size_t>(row)].ID;
    // Written through the reference Slot returns, before showSlot reads the loadout again.
    m->Loadout(m_Class).Slot(CurrentSlot) = gunID;
    showInPreview(gunID);
    showSlot(CurrentSlot);
    if (CloseListOnChangeWeapon) UI.PanelWeaponList = false;
    UI.SaveButton = true;
}

void kx_ClassCustomize::ChangeKit(int kit) {
    if (kx_ClassManager* m = kx_ClassManager::Instance()) m->ClassKit = kit;
    UI.SaveButton = true;
}

void kx_ClassCustomize::SaveClass() {
    kx_ClassManager* m = kx_ClassManager::Instance();
    if (!m) return;
    UI.loadingUI = true;
    UI.SaveButton = false;
    // The account may answer after the menu has gone.
    m->SaveClass([screen = engine::Handle<kx_ClassCustomize>(this)] {
        if (kx_ClassCustomize* s = screen.get())
            s->Invoke(
                "loading", [s] { s->UI.loadingUI = false; }, 1.0f);
    });
}

void kx_ClassCustomize::ReturnToScene() {
    if (!SceneToReturn.empty()) engine::SceneManagement::LoadScene(SceneToReturn);
}
