// The shop: the purchase line, the shop asset's refusals, the listing and its categories,
// the buying rules, and the store bridge's pending purchases.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/kx_update_manager.h"
#include "one_world.h"
#include "platform/engine/game_object.h"
#include "progression/kx_shop_data.h"
#include "progression/kx_shop_manager.h"
#include "progression/kx_shop_notification.h"
#include "progression/kx_zelt_iap.h"
#include "progression/kx_zelt_iap_shop_handler.h"

namespace progression_test {
namespace {

// A line is a run of `first,second-` pairs, each one closed by a dash, so {0,4} and {2,1} give
// "0,4-2,1-". The empty list and the empty string map to each other without a warning.
TEST(PurchaseLine, WritesAndReadsPairsAndSkipsMalformedPieces) {
    EXPECT_EQ(ShopPurchaseLine::Write({}), "");
    EXPECT_TRUE(ShopPurchaseLine::Read("").empty());
    EXPECT_EQ(ShopPurchaseLine::Write({{0, 4}, {2, 1}}), "0,4-2,1-");
    EXPECT_EQ(ShopPurchaseLine::Read("0,4-2,1-"), (std::vector<kx_ShopPurchase>{{0, 4}, {2, 1}}));
    // The malformed read below reports through a world's log, so a world has to be in scope before
    // Read is called.
    engine::World w(engine::WorldOptions::ForTest("line"));
    engine::World::Scope scope(w);
    // The pieces are "0,4" (kept), "x,1" (not a number), "2" (one field), "2,1,3" (three fields)
    // and "2,9" (kept, although no dash closes it). Three skipped pieces make the three warnings,
    // and a bad piece does not stop the ones after it.
    EXPECT_EQ(ShopPurchaseLine::Read("0,4-x,1-2-2,1,3-2,9"),
              (std::vector<kx_ShopPurchase>{{0, 4}, {2, 9}}));
    EXPECT_EQ(w.log().count(engine::LogLevel::Warning), 3u);
}

TEST(ShopAsset, BadCoinPacksAreRefusedNamingTheEntry) {
    // Each case breaks one rule: an ID must be present, an Amount of 0 is refused, and IDs must be
    // unique. For a duplicate the later entry is blamed, hence index 1 in the last path.
    const struct {
        nlohmann::json packs;
        const char* where;
    } cases[] = {
        {{{{"Name", "A"}, {"Amount", 5}}}, "/CoinsPacks/0/ID"},
        {{{{"ID", "a"}, {"Amount", 0}}}, "/CoinsPacks/0/Amount"},
        {{{{"ID", "a"}, {"Amount", 5}}, {{"ID", "a"}, {"Amount", 9}}}, "/CoinsPacks/1/ID"},
    };
    for (const auto& c : cases) {
        try {
            kx_ShopData::FromJson({{"CoinsPacks", c.packs}}, "ShopData.json");
            // Reached only when FromJson did not throw. Another exception type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "accepted " << c.where;
        } catch (const engine::AssetError& e) {
            // The message must hold the asset's name followed by the JSON path of the bad value,
            // so that whoever edits the asset can find the entry.
            EXPECT_NE(std::string(e.what()).find(std::string("ShopData.json: ") + c.where),
                      std::string::npos)
                << e.what();
        }
    }
}

// Each test opens the shop itself, because the account has to be signed in first where ownership
// read from the purchase line matters.
class Shop : public OneWorld {
  protected:
    kx_ShopManager& open() {
        engine::GameObject& go = engine::GameObject::Create(world(), "Shop");
        // The update manager is added before the shop, and one world step runs before the shop is
        // handed out. The returned reference belongs to the game object; callers must not delete
        // it.
        go.AddComponent<Korvo::Internal::kx_UpdateManager>();
        kx_ShopManager& shop = go.AddComponent<kx_ShopManager>();
        world().step();
        return shop;
    }
};

TEST_F(Shop, ItemsAreEveryWeaponThenEverySkinAndCategoriesFilterThem) {
    kx_ShopManager& shop = open();
    // The 6 is the number of player skins, so adding or removing a skin means changing it here.
    EXPECT_EQ(shop.Items.size(), kx_GameData::Instance()->AllWeapons.size() + 6);
    EXPECT_EQ(shop.catDropDown, (std::vector<std::string>{"ALL", "WEAPONS", "OPERATORS"}));
    // Categories are chosen by their index in catDropDown: 0 is ALL, 1 WEAPONS, 2 OPERATORS. The
    // last one selects the items whose rows read "PLAYER SKIN".
    shop.ChangeCategory(2);
    ASSERT_FALSE(shop.cacheUI.empty());
    for (const kx_ShopItemUI& row : shop.cacheUI) EXPECT_EQ(row.TypeText, "PLAYER SKIN");
    const std::size_t rows = shop.cacheUI.size();
    const std::size_t before = world().log().count(engine::LogLevel::Warning);
    // With three categories, 3 is the first index past the end and -1 the first below the start.
    // Each adds one warning, counted as a difference because the log may already hold others.
    shop.ChangeCategory(3);
    shop.ChangeCategory(-1);
    EXPECT_EQ(shop.cacheUI.size(), rows) << "an index out of range changes nothing";
    EXPECT_EQ(world().log().count(engine::LogLevel::Warning) - before, 2u);
}

TEST_F(Shop, AllShufflesOnTheWorldsGeneratorEachTimeItIsChosen) {
    kx_ShopManager& shop = open();
    // The names are copied out because choosing ALL reorders Items itself. An index into Items
    // taken before that call may point at another item afterwards.
    auto order = [&] {
        std::vector<std::string> names;
        for (const kx_ShopItemData& i : shop.Items) names.push_back(i.Name);
        return names;
    };
    shop.ChangeCategory(0);
    const auto first = order();
    shop.ChangeCategory(0);
    EXPECT_NE(order(), first);
}

TEST_F(Shop, FreeItemsAreOwnedAndAnOwnedItemIsNotBoughtAgain) {
    // The purchase line "0,4-" owns the weapon with ID 4; the second argument is the account's
    // coins.
    signIn(0, 5000, "0,4-");
    kx_ShopManager& shop = open();
    for (const kx_ShopItemUI& row : shop.cacheUI) {
        const kx_ShopItemData& item = shop.Items[static_cast<std::size_t>(row.item)];
        // An item is owned either because it costs less than 1 or because the purchase line lists
        // it. The row must agree with this, and its price is blank exactly when it is owned.
        const bool owned = item.Price < 1 || (item.Type == ShopItemType::Weapon && item.ID == 4);
        EXPECT_EQ(row.owned, owned) << row.NameText;
        EXPECT_EQ(row.PriceText.empty(), owned) << row.NameText;
    }
    // PreviewItem takes a position in Items, not an item's ID, so the weapon with ID 4 has to be
    // looked up first.
    int sniper = -1;
    for (std::size_t i = 0; i < shop.Items.size(); ++i)
        if (shop.Items[i].Type == ShopItemType::Weapon && shop.Items[i].ID == 4)
            sniper = static_cast<int>(i);
    // BuyCurrent acts on the item being previewed, so the preview must come first.
    shop.PreviewItem(sniper);
    shop.BuyCurrent();
    EXPECT_FALSE(shop.bussy) << "nothing sent";
    EXPECT_TRUE(logged(engine::LogLevel::Warning, "You already own Bolt Sniper."));
}

TEST_F(Shop, TheInventoryListsWhatIsOwnedAndThePanelShowsTheStatsOfItsKind) {
    signIn(0, 0, "0,4-2,1-");
    kx_ShopManager& shop = open();
    shop.ShowInventory();
    ASSERT_FALSE(shop.cacheUI.empty());
    for (const kx_ShopItemUI& row : shop.cacheUI) EXPECT_TRUE(row.owned) << row.NameText;
    auto labels = [&](ShopItemType type) {
        // There is no break, so every item of the kind is previewed in turn and the last one stays
        // in the panel.
        for (std::size_t i = 0; i < shop.Items.size(); ++i)
            if (shop.Items[i].Type == type) shop.Preview(static_cast<int>(i), false);
        std::vector<std::string> out;
        for (const ShopStatBar& b : shop.PreviewBars) out.push_back(b.label);
        return out;
    };
    EXPECT_EQ(labels(ShopItemType::Weapon),
              (std::vector<std::string>{"DAMAGE:", "FIRE RATE:", "ACCURACY:", "WEIGHT:"}));
    EXPECT_EQ(labels(ShopItemType::PlayerSkin),
              (std::vector<std::string>{"HEALTH:", "SPEED:", "REGENERATION:", "NOISE:"}));
    // The panel still shows the last skin from the call just above, so back() is its NOISE bar.
    // Swapping the two label checks would leave a weapon's WEIGHT there instead.
    EXPECT_FLOAT_EQ(shop.PreviewBars.back().value, 0.9f);
    EXPECT_TRUE(shop.BuyPreviewButton);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(shop.PreviewPriceText.rfind("PRICE $", 0), 0u) << shop.PreviewPriceText;
}

TEST_F(Shop, WithoutEnoughCoinsTheNoCoinsWindowOpensAndNothingIsSent) {
    signIn(0, 100);
    kx_ShopManager& shop = open();
    int priced = -1;
    for (std::size_t i = 0; i < shop.Items.size(); ++i)
        if (shop.Items[i].Price > 100) priced = static_cast<int>(i);
    // With 100 coins and a price above 100 the purchase ends at this check, so neither the buy
    // window nor a request follows.
    shop.OnBuy(priced);
    EXPECT_TRUE(shop.NoCoinsWindow);
    EXPECT_FALSE(shop.BuyWindow);
    EXPECT_FALSE(shop.bussy);
}

TEST_F(Shop, ExactlyThePriceInCoinsOpensTheBuyWindowGrowingFromItsButton) {
    kx_DataBase& db = signIn(0, 0);
    kx_ShopManager& shop = open();
    int priced = -1;
    for (std::size_t i = 0; i < shop.Items.size(); ++i)
        if (shop.Items[i].Price > 0) priced = static_cast<int>(i);
    ASSERT_GE(priced, 0);
    // Coins equal to the price are the boundary: the check must refuse only when there are fewer.
    // They are set after the shop is opened, so OnBuy has to read the balance at the time of the
    // call.
    db.LocalUser.Coins = shop.Items[static_cast<std::size_t>(priced)].Price;
    shop.OnBuy(priced, {400, -200});
    EXPECT_TRUE(shop.BuyWindow);
    EXPECT_FALSE(shop.NoCoinsWindow);
    EXPECT_EQ(shop.CurrentPrice, db.LocalUser.Coins);
    // The window grows from the pressed button to its place in 0.2 s.
    EXPECT_FLOAT_EQ(shop.buyWindowScale, 0.0f);
    EXPECT_FLOAT_EQ(shop.buyWindowPosition.x, 400.0f);
    // After six frames x has moved from the button's 400 to about 200 and the scale is past one
    // half. Twelve more frames are enough for both to reach their final values exactly.
    world().stepFrames(6);
    EXPECT_NEAR(shop.buyWindowPosition.x, 200.0f, 1.0f);
    EXPECT_GT(shop.buyWindowScale, 0.5f);
    world().stepFrames(12);
    EXPECT_FLOAT_EQ(shop.buyWindowScale, 1.0f);
    EXPECT_FLOAT_EQ(shop.buyWindowPosition.x, shop.defaultPosition.x);
    EXPECT_FLOAT_EQ(shop.buyWindowPosition.y, shop.defaultPosition.y);
}

TEST_F(Shop, TheStoreNamesAndPricesTheCoinPacks) {
    kx_ShopManager& shop = open();
    // The names and prices below come from the store, so they can be checked only once the bridge
    // has initialized.
    ASSERT_TRUE(shop.Bridge() && shop.Bridge()->isInitialized());
    const ShopVirtualCoins& first = kx_ShopData::Instance()->CoinsPacks.at(0);
    EXPECT_EQ(first.Name, "500 Coins");
    EXPECT_EQ(first.priceString, "$0.99");
}

TEST_F(Shop, ACoinPackOutOfRangeIsAWarningAndAFailedStorePurchaseUncoversTheShop) {
    kx_ShopManager& shop = open();
    shop.BuyCoinPack(99);
    EXPECT_TRUE(logged(engine::LogLevel::Warning, "There is no coin pack 99."));
    ASSERT_NE(shop.Bridge(), nullptr);
    ASSERT_TRUE(shop.Bridge()->isInitialized());
    // The outcome is scripted before the purchase starts, so that the next purchase takes it.
    shop.Bridge()->Script()->purchases = {
        {store::ScriptedPurchase::Outcome::Fail, store::PurchaseFailureReason::PaymentDeclined, 0}};
    shop.BuyCoinPack(0);
    EXPECT_TRUE(shop.LoadingUI);
    // The store answers during a world step, not inside BuyCoinPack, so the overlay is up in
    // between and must be taken down on failure too.
    world().step();
    EXPECT_FALSE(shop.LoadingUI) << "the overlay is hidden";
    EXPECT_TRUE(shop.notification()->isShown());
}

TEST_F(Shop, WithoutASignedInAccountNoCreditIsSentAndThePurchaseStaysPending) {
    kx_ShopManager& shop = open();
    // Nobody has signed in here, so the store completes the purchase but there is no account to
    // credit.
    shop.BuyCoinPack(1);
    world().step();
    world().step();
    ASSERT_NE(shop.Bridge()->Store(), nullptr);
    // The purchase must not be confirmed to the store without a credit; left pending, it is not
    // lost. The overlay still has to go, or the player would be stuck behind it.
    EXPECT_EQ(shop.Bridge()->Store()->pendingPurchases().size(), 1u);
    EXPECT_EQ(shop.ZeltIAPHandler()->credited(), 0);
    EXPECT_FALSE(shop.LoadingUI);
    EXPECT_TRUE(logged(engine::LogLevel::Warning, "stays pending at the store"));
}

}  // namespace
}  // namespace progression_test
