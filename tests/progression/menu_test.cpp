// The main menu with the progression's hooks: the shop fills the shop window when it opens,
// and the class customisation window and the level panel join the menu.
#include <gtest/gtest.h>

#include "game/progression_parts.h"
#include "one_world.h"
#include "platform/engine/game_object.h"
#include "progression/kx_class_customize.h"
#include "progression/kx_class_manager.h"
#include "progression/kx_level_preview.h"
#include "progression/kx_menu_buttons.h"
#include "progression/kx_shop_manager.h"

namespace progression_test {
namespace {

class Menu : public OneWorld {};

// Walks through one menu session in order, each part building on the state the one before it left:
// the shop, the class screen, a change of class, a change of weapon, then the level panel.
TEST_F(Menu, TheShopOpensWithItsWindowAndTheClassScreenAndLevelsJoinTheMenu) {
    game::MainMenuHooks hooks;
    // The hooks must be filled before the scene is built, since the builder is given them as an
    // argument and the progression's windows come in through them.
    game::InstallProgressionMenuHooks(hooks);
    game::BuildMainMenuScene(world(), hooks);
    world().stepFrames(3);
    // The search includes inactive objects, as the shop's window stays closed until it is
    // activated below.
    kx_ShopManager* shop = world().findObjectOfType<kx_ShopManager>(true);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(world().findObjectsOfType<kx_ShopCoinPackUI>(true).size(), 4u);
    shop->gameObject().SetActive(true);  // the window opens
    world().stepFrames(2);
    EXPECT_FALSE(shop->Items.empty());
    EXPECT_FALSE(shop->cacheUI.empty());
    kx_ClassCustomize* screen = world().findObjectOfType<kx_ClassCustomize>(true);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->gameObject().activeSelf()) << "closed until chosen";
    auto buttons = world().findObjectsOfType<kx_ClassButtonHandler>(true);
    ASSERT_EQ(buttons.size(), 4u);
    screen->gameObject().SetActive(true);
    world().stepFrames(2);
    // Reads the sizes afresh on each call, so it can be used before and after a press. A missing
    // button gives -1, which keeps the others in their places and fails the comparison.
    auto heights = [&] {
        std::vector<float> h;
        for (const auto& b : screen->UI.ClassButtons) h.push_back(b ? b->sizeDelta.y : -1.0f);
        return h;
    };
    EXPECT_EQ(heights(), (std::vector<float>{70, 60, 60, 60})) << "the current class stands taller";
    kx_ClassManager& classes = *kx_ClassManager::Instance();
    ASSERT_NE(screen->SoldierPreview.get(), nullptr);
    EXPECT_EQ(screen->SoldierPreview->shownGunID(), classes.Loadout(PlayerClass::Assault).Primary);
    // Button 2 is the Support class. One press has to update three things together: the chosen
    // class, the height of the buttons and the gun in the preview.
    buttons[2]->OnPress();
    EXPECT_EQ(screen->m_Class, PlayerClass::Support);
    EXPECT_EQ(heights(), (std::vector<float>{60, 60, 70, 60}));
    EXPECT_EQ(screen->SoldierPreview->shownGunID(), classes.Loadout(PlayerClass::Support).Primary);
    int shownModels = 0;
    // Each active model adds one, so the sum also catches the former class's gun being left
    // visible.
    for (const auto& w : screen->SoldierPreview->weapons) shownModels += w.model->activeSelf();
    EXPECT_EQ(shownModels, 1) << "only the selected weapon's model shows";

    // The list's rows fade in one after another; the chosen weapon goes to the preview.
    screen->ShowList(0);
    const std::vector<kx_ClassInfoUI>& rows = screen->UI.rows;
    ASSERT_GE(rows.size(), 3u);
    // The wait is kept this short because the stagger can be seen only near the start; once the
    // fades are complete all rows look alike.
    world().stepFrames(3);  // 0.05 s: the first two rows have begun, the third waits
    EXPECT_GT(rows[0].Alpha, rows[1].Alpha);
    EXPECT_GT(rows[1].Alpha, 0.0f);
    EXPECT_EQ(rows[2].Alpha, 0.0f);
    world().stepFrames(120);
    for (const kx_ClassInfoUI& r : rows) EXPECT_FLOAT_EQ(r.Alpha, 1.0f) << r.NameText;
    // Looks for a row that can be chosen, ending with the last one; -1 means there was none and
    // stops the test before it is used as an index.
    int free = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].interactable) free = static_cast<int>(i);
    ASSERT_GE(free, 0);
    // ChangeSlot takes the row's position, while the loadout and the preview hold the weapon's ID.
    // The ID is copied before the call, so the checks do not depend on the rows staying as they
    // were.
    const int chosen = rows[static_cast<std::size_t>(free)].ID;
    screen->ChangeSlot(free);
    EXPECT_EQ(classes.Loadout(PlayerClass::Support).Primary, chosen);
    EXPECT_EQ(screen->SoldierPreview->shownGunID(), chosen);
    EXPECT_FALSE(screen->UI.PanelWeaponList) << "closed on a choice";
    EXPECT_TRUE(screen->UI.SaveButton);
    kx_LevelPreview* levels = world().findObjectOfType<kx_LevelPreview>(true);
    ASSERT_NE(levels, nullptr);
    // A panel that is not active yet has not filled itself in, so it is refreshed by hand before
    // its text is read.
    if (!levels->isActiveAndEnabled()) levels->Refresh();  // the home window is not shown yet
    EXPECT_EQ(levels->ScoreText, "10000 XP") << "no account service: the panel shows 10000";
    EXPECT_FALSE(levels->rows.empty());
}

}  // namespace
}  // namespace progression_test
