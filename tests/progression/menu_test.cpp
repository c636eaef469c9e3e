// The main menu with the progression's hooks: the shop fills the shop window when it opens,
// and the class customisation window and the level panel join the menu.
#include <gtest/gtest.h>

#include "game/progression_parts.h"
#include "one_world.h"
#include "platform/engine/game_object.h"
#include "progression/kx_class_customize.h"
#include "progression/kx_level_preview.h"
#include "progression/kx_menu_buttons.h"
#include "progression/kx_shop_manager.h"

namespace progression_test {
namespace {

class Menu : public OneWorld {};

TEST_F(Menu, TheShopOpensWithItsWindowAndTheClassScreenAndLevelsJoinTheMenu) {
    game::MainMenuHooks hooks;
    game::InstallProgressionMenuHooks(hooks);
    game::BuildMainMenuScene(world(), hooks);
    world().stepFrames(3);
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
    buttons[2]->OnPress();
    EXPECT_EQ(screen->m_Class, PlayerClass::Support);
    kx_LevelPreview* levels = world().findObjectOfType<kx_LevelPreview>(true);
    ASSERT_NE(levels, nullptr);
    if (!levels->isActiveAndEnabled()) levels->Refresh();  // the home window is not shown yet
    EXPECT_EQ(levels->ScoreText, "10000 XP") << "no account service: the panel shows 10000";
    EXPECT_FALSE(levels->rows.empty());
}

}  // namespace
}  // namespace progression_test
