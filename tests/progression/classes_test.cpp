// Classes and loadouts: the text forms, loading from the account or the device with every
// bad piece taking its default, saving, the gun manager's slot order, the class kit, the
// customisation's weapon lists and locks.
#include <gtest/gtest.h>

#include "core/kx_event_handler.h"
#include "core/kx_update_manager.h"
#include "core/properties_keys.h"
#include "one_world.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"
#include "progression/kx_class_customize.h"
#include "progression/kx_class_loadout_source.h"
#include "progression/kx_class_manager.h"
#include "progression/kx_weapon_loadout_ui.h"

namespace progression_test {
namespace {

using Korvo::Addon::ClassCustomization::ClassWeapons;
using L = kx_PlayerClassLoadout;

// Follows a class loadout from its text form through loading and saving to the gun manager's slots
// and the screens that show it. The tests on Classes share one world and its class manager: they
// first put data into the device's PlayerPrefs or sign in with an account string, then call
// GetID(), which loads it. Stored data must be in place before that call. Bad input is expected to
// fall back to defaults with a warning, while a bad default in the game's own data is an error.
L loadout(int p, int s, int k, int g) {
    L l;
    l.Primary = p;
    l.Secondary = s;
    l.Perks = k;
    l.Letal = g;
    return l;
}

// Parsing is strict: too few or too many ids, a letter, an empty field, a space or a trailing
// comma spoil the whole text. The last case has four fields, but its first number does not fit a
// 32-bit int and must be refused, not wrapped round.
TEST(LoadoutText, FourIdsRoundTripAndAnythingElseReadsAsNothing) {
    EXPECT_EQ(loadout(3, 7, 12, 9).ToString(), "3&7&12&9");
    EXPECT_EQ(L::FromString("3&7&12&9"), loadout(3, 7, 12, 9));
    for (const char* bad : {"", "3&7&12", "3&7&12&9&1", "3&x&12&9", "3&&12&9", "3 &7&12&9",
                            "3&7&12&9,", "99999999999&1&2&3"})
        EXPECT_FALSE(L::FromString(bad).has_value()) << bad;
}

TEST(LoadoutText, TheAccountStringRunsAssaultEngineerReconSupport) {
    const std::string account = "1&2&3&4,5&6&7&8,9&10&11&12,13&14&15&16";
    EXPECT_EQ(L::FromString(account, 0), loadout(1, 2, 3, 4));
    EXPECT_EQ(L::FromString(account, 1), loadout(5, 6, 7, 8));
    EXPECT_EQ(L::FromString(account, 2), loadout(9, 10, 11, 12));
    EXPECT_EQ(L::FromString(account, 3), loadout(13, 14, 15, 16));
    // The string holds pieces 0 to 3, so index 4 gives nothing and does not fall back to the last
    // piece.
    EXPECT_FALSE(L::FromString(account, 4).has_value());
}

class Classes : public OneWorld {
  protected:
    kx_ClassManager& manager() {
        kx_ClassManager* m = kx_ClassManager::Instance();
        EXPECT_NE(m, nullptr);
        return *m;
    }
};

TEST_F(Classes, WithoutAnAccountTheDeviceKeysAreUsed) {
    // Only Recon gets a stored loadout, so this one load covers both a key that is present and,
    // with Assault, a key that is missing and leaves the default.
    engine::PlayerPrefs::SetString("korvo.loadout.Recon", "5&7&11&10");
    engine::PlayerPrefs::SetInt("class.kit.id", 2);
    engine::PlayerPrefs::SetInt(PropertiesKeys::PlayerClassKey(), 1);
    kx_ClassManager& m = manager();
    m.GetID();
    EXPECT_TRUE(logged(engine::LogLevel::Info, "Use local data since player is not logged yet."));
    EXPECT_EQ(m.Loadout(PlayerClass::Recon), loadout(5, 7, 11, 10));
    EXPECT_EQ(m.Loadout(PlayerClass::Assault), m.Default(PlayerClass::Assault));
    EXPECT_EQ(m.ClassKit, 2);
    EXPECT_EQ(m.playerClass, PlayerClass::Recon);
}

TEST_F(Classes, TheAccountsStringMapsByItsOwnOrderNotTheEnumerations) {
    // Engineer's piece is second in the account, Recon's third: swapped against the enum.
    signIn(0, 0, {}, "0&6&11&9,12&7&11&9,4&7&11&10,3&6&11&9");
    kx_ClassManager& m = manager();
    m.GetID();
    // Piece 1 belongs to Engineer, although the enumeration gives 1 to Recon. Indexing the string
    // by the enumeration would hand 12&7&11&9 to the wrong class.
    EXPECT_EQ(m.Loadout(PlayerClass::Engineer), loadout(12, 7, 11, 9));
    EXPECT_EQ(m.Loadout(PlayerClass::Recon), loadout(4, 7, 11, 10));
    // Writing uses the same order as reading, so loading and saving without a change gives back
    // the same text. A mismatch between the two would shuffle the classes at each save.
    EXPECT_EQ(m.AccountString(), "0&6&11&9,12&7&11&9,4&7&11&10,3&6&11&9");
}

TEST_F(Classes, BadStoredPiecesTakeTheirDefaultsWithAWarningAndTheRestLoads) {
    // A piece that is not four ids; an id outside the table; a pistol in the primary slot.
    signIn(0, 0, {}, "junk,12&7&99&9,6&7&11&10,3&6&11&9");
    kx_ClassManager& m = manager();
    // Counted before loading, so that warnings already logged while the world was set up do not
    // enter the difference below.
    const std::size_t before = world().log().count(engine::LogLevel::Warning);
    m.GetID();
    EXPECT_EQ(m.Loadout(PlayerClass::Assault), m.Default(PlayerClass::Assault));
    // Only the perk id 99 is replaced here; the valid primary 12 next to it is kept. The fallback
    // works on single slots once the piece itself parses.
    const L engineer = m.Loadout(PlayerClass::Engineer);
    EXPECT_EQ(engineer.Primary, 12);
    EXPECT_EQ(engineer.Perks, m.Default(PlayerClass::Engineer).Perks);
    // Id 6 exists but is a pistol, so being in the table is not enough: the weapon's type must
    // also suit the slot. The lethal id 10 of the same piece survives.
    EXPECT_EQ(m.Loadout(PlayerClass::Recon).Primary, m.Default(PlayerClass::Recon).Primary);
    EXPECT_EQ(m.Loadout(PlayerClass::Recon).Letal, 10);
    EXPECT_EQ(m.Loadout(PlayerClass::Support), loadout(3, 6, 11, 9));
    // One warning for each fault: the unreadable Assault piece, Engineer's perk and Recon's
    // primary. Support is valid and adds none.
    EXPECT_EQ(world().log().count(engine::LogLevel::Warning) - before, 3u);
}

TEST_F(Classes, AStoredClassOutsideTheFourReadsAsAssault) {
    // The classes are stored as 0 to 3, so 7 must not be cast to the enumeration as it stands.
    engine::PlayerPrefs::SetInt(PropertiesKeys::PlayerClassKey(), 7);
    kx_ClassManager& m = manager();
    m.GetID();
    EXPECT_EQ(m.playerClass, PlayerClass::Assault);
}

TEST_F(Classes, TheGunManagerGetsPrimarySecondaryLetalPerks) {
    kx_ClassManager& m = manager();
    m.GetID();
    // Loadout() returns a reference, so this changes the manager's own data and SetUpClasses reads
    // it without a save in between.
    m.Loadout(PlayerClass::Support) = loadout(3, 6, 11, 10);
    m.CurrentPlayerClass(PlayerClass::Support);
    std::array<int, 4> slots{};
    ASSERT_TRUE(m.SetUpClasses(slots));
    // The text form puts perks before lethal, the gun manager wants lethal before perks. So 3, 6,
    // 11, 10 comes out as 3, 6, 10, 11; keeping the text order would put the perk in the lethal
    // slot.
    EXPECT_EQ(slots, (std::array<int, 4>{3, 6, 10, 11}));
    EXPECT_TRUE(m.isEquiped(10, PlayerClass::Support));
    EXPECT_FALSE(m.isEquiped(12, PlayerClass::Support));
}

TEST_F(Classes, ChoosingAClassLeavesTheKitAloneAndSavingStoresEverything) {
    engine::PlayerPrefs::SetInt("class.kit.id", 2);
    kx_ClassManager& m = manager();
    m.GetID();
    m.CurrentPlayerClass(PlayerClass::Engineer);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("class.kit.id", -1), 2);
    // Choosing a class stores it at once, before SaveClass is called, and Engineer is stored as 3.
    EXPECT_EQ(engine::PlayerPrefs::GetInt(PropertiesKeys::PlayerClassKey(), -1), 3);
    m.Loadout(PlayerClass::Assault) = loadout(2, 7, 11, 9);
    bool called = false;
    // With no account there is no reply to wait for, so the callback must run before SaveClass
    // returns. The captured local is therefore still alive.
    m.SaveClass([&] { called = true; });
    EXPECT_TRUE(called) << "without an account at once";
    EXPECT_EQ(engine::PlayerPrefs::GetString("korvo.loadout.Assault"), "2&7&11&9");
    // Deleting removes the stored loadouts but not the kit, which is kept under its own key.
    m.DeleteKeys();
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("korvo.loadout.Assault"));
    EXPECT_TRUE(engine::PlayerPrefs::HasKey("class.kit.id"));
}

TEST_F(Classes, ADefaultLoadoutOutsideTheTableIsRefusedNamingTheEntry) {
    try {
        // The primary 40 is refused against the 13 passed as the last argument. The message must
        // give the file and the path inside it, so that whoever edits the data finds the entry.
        kx_ClassManager::FromJson({{"DefaultReconClass", {{"Primary", 40}}}}, "ClassManager.json",
                                  13);
        // Reached only if nothing was thrown. FAIL does not throw an AssetError, so the handler
        // below cannot swallow it.
        FAIL() << "accepted";
    } catch (const engine::AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("ClassManager.json: /DefaultReconClass/Primary"),
                  std::string::npos)
            << e.what();
    }
}

TEST(ClassWeaponsList, UpdateListFollowsTheWeaponTable) {
    ClassWeapons list;
    list.AllWeapons = {{"Old Gun", 0, true}, {"Pistol", 5, false}};
    std::vector<kx_GunInfo> table(3);
    table[0].Name = "Rifle";
    table[1].Name = "Pistol";
    table[2].Name = "Knife";
    // Entries are matched by name, not by id. "Old Gun" is not in the table and goes, "Pistol"
    // stays first and moves from id 5 to 1, then "Rifle" (0) and "Knife" (2) are appended in table
    // order.
    list.UpdateList(table);
    ASSERT_EQ(list.AllWeapons.size(), 3u);
    EXPECT_EQ(list.AllWeapons[0].Name, "Pistol");
    EXPECT_EQ(list.AllWeapons[0].GunID, 1) << "the id corrected";
    EXPECT_FALSE(list.AllWeapons[0].isEnabled) << "the entry kept its switch";
    EXPECT_EQ(list.AllWeapons[1].Name, "Rifle");
    EXPECT_EQ(list.AllWeapons[2].GunID, 2);
}

TEST_F(Classes, APricedWeaponIsOnlyPurchaseLockedWithAnAccountAndLevelLockedWithout) {
    // Weapon 4 (Bolt Sniper): 3000 coins, level 8. Weapon 0: free.
    const kx_ClassCustomize::WeaponItemData sniper{"Bolt Sniper", 4, true};
    const kx_ClassCustomize::WeaponItemData rifle{"Assault Rifle", 0, true};
    // Nobody is signed in, so there are no purchases to ask about and the level decides: the
    // sniper needs 8 and stays locked.
    kx_ClassInfoUI row = kx_ClassCustomize::GetInfo(sniper, 0, 0, PlayerClass::Recon);
    EXPECT_TRUE(row.LevelLock);
    EXPECT_EQ(row.LockedText, "REQUIRE LEVEL: 8");
    EXPECT_FALSE(kx_ClassCustomize::GetInfo(rifle, 0, 1, PlayerClass::Recon).LevelLock);

    signIn(0, 0, "0,4-");  // level 0, but the sniper is bought
    row = kx_ClassCustomize::GetInfo(sniper, 0, 0, PlayerClass::Recon);
    EXPECT_FALSE(row.LevelLock) << "bought: no level lock with an account";
    // The price text is filled in although the row is not locked, so read LevelLock to learn
    // whether the weapon is usable, not whether there is a text.
    EXPECT_EQ(row.LockedText, "PRICE: $3000");
    const kx_ClassCustomize::WeaponItemData smg{"Compact SMG", 2, true};
    // With an account the same LevelLock flag also stands for a weapon that still has to be
    // bought.
    EXPECT_TRUE(kx_ClassCustomize::GetInfo(smg, 0, 2, PlayerClass::Assault).LevelLock)
        << "priced and not bought";
}

TEST_F(Classes, TheScreenListsOnlyWhatASlotAdmitsAndChoosingTheSameClassWritesNothing) {
    engine::GameObject& go = engine::GameObject::Create(world(), "Customize");
    kx_ClassCustomize& screen = go.AddComponent<kx_ClassCustomize>();
    // Lets the new component start before its list is asked for.
    world().step();
    screen.ShowList(1);  // secondaries: pistols only
    // Stops here on an empty list, since the loop below would then pass without checking anything.
    ASSERT_FALSE(screen.UI.rows.empty());
    for (const kx_ClassInfoUI& r : screen.UI.rows)
        EXPECT_EQ(kx_GameData::Instance()->GetWeapon(r.ID).Type, GunType::Pistol) << r.NameText;
    // Removes the key first, so that its presence afterwards proves a write. Assault is already
    // the current class, so the first change must leave the key absent.
    engine::PlayerPrefs::DeleteKey("ClassID");
    screen.ChangeClass(PlayerClass::Assault);
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("ClassID"));
    screen.ChangeClass(PlayerClass::Recon);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("ClassID", -1), 1);
    EXPECT_EQ(screen.UI.ClassText, "RECON CLASS");
}

}  // namespace
}  // namespace progression_test

namespace progression_test {
namespace {

TEST_F(Classes, TheMatchDropdownSwitchesTheNextSpawnsLoadoutAndRaisesTheClassChange) {
    // The preferences come before the component, because the dropdown takes its value from them
    // when it is added; no step runs in between.
    engine::PlayerPrefs::SetInt(PropertiesKeys::PlayerClassKey(), 2);
    engine::PlayerPrefs::SetInt("class.kit.id", 3);
    engine::GameObject& go = engine::GameObject::Create(world(), "Dropdown");
    kx_LoadoutDropdown& dropdown = go.AddComponent<kx_LoadoutDropdown>();
    kx_ClassLoadoutSource& source = go.AddComponent<kx_ClassLoadoutSource>();
    EXPECT_EQ(dropdown.options,
              (std::vector<std::string>{"Assault", "Recon", "Support", "Engineer"}));
    EXPECT_EQ(dropdown.value, 2) << "shows the stored class";
    struct Heard {
        int n = 0;
        void Hear() { ++n; }
    } heard;
    kx_EventHandler::onPlayerClassChanged += kx_Delegate<>::Bind<&Heard::Hear>(&heard);
    dropdown.OnChange(1);
    // The options have indices 0 to 3, so 4 is one past the end. The checks below show that value,
    // class and event count stay as the first change left them.
    dropdown.OnChange(4);  // no such class: a warning, nothing else
    // The listener is a local, so it must be taken off the handler before the test returns.
    kx_EventHandler::onPlayerClassChanged -= kx_Delegate<>::Bind<&Heard::Hear>(&heard);
    EXPECT_EQ(heard.n, 1);
    EXPECT_EQ(dropdown.value, 1);
    EXPECT_EQ(manager().playerClass, PlayerClass::Recon);
    EXPECT_EQ(engine::PlayerPrefs::GetInt(PropertiesKeys::PlayerClassKey(), -1), 1);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("class.kit.id", -1), 3) << "the kit is left alone";
    EXPECT_TRUE(logged(engine::LogLevel::Warning, "There is no class 4."));
    std::array<int, 4> ids{};
    ASSERT_TRUE(source.SelectedLoadout(ids));
    const kx_PlayerClassLoadout& recon = manager().Loadout(PlayerClass::Recon);
    // The spawn gets the ids in the gun manager's order, lethal before perks, and from Recon, not
    // from the Support class stored at the start.
    EXPECT_EQ(ids, (std::array<int, 4>{recon.Primary, recon.Secondary, recon.Letal, recon.Perks}));
}

TEST_F(Classes, TheWeaponStripSlidesToTheNewSlotAndHidesAgainInAutoHide) {
    engine::GameObject& go = engine::GameObject::Create(world(), "Strip");
    go.AddComponent<Korvo::Internal::kx_UpdateManager>();
    kx_WeaponLoadoutUI& strip = go.AddComponent<kx_WeaponLoadoutUI>();
    // A slot without an icon name is not shown but keeps its index, so the knife remains slot 3.
    strip.SetInitLoadout({"rifle", "pistol", "", "knife"});
    EXPECT_FALSE(strip.slots[2].shown);
    strip.ChangeWeapon(3);
    for (int i = 0; i < 30; ++i) world().step();  // half a second
    EXPECT_TRUE(strip.visible);
    EXPECT_FLOAT_EQ(strip.alpha, 1.0f);
    // The highlight is a fractional slot position that slides, so exactly 3 means it has arrived.
    // The selected slot's tint ends at 0 and that of the others at 1.
    EXPECT_FLOAT_EQ(strip.highlight, 3.0f);
    EXPECT_FLOAT_EQ(strip.slots[3].tint, 0.0f);
    EXPECT_FLOAT_EQ(strip.slots[0].tint, 1.0f);
    // At 60 steps a second this adds more than three seconds, enough for the strip to wait and
    // fade out. No transition may be left running afterwards.
    for (int i = 0; i < 200; ++i) world().step();
    EXPECT_FALSE(strip.visible);
    EXPECT_FALSE(strip.transitioning());
}

}  // namespace
}  // namespace progression_test
