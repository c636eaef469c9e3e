// The gun manager: slots and switching, quick actions, floor pickups by mode and slot,
// drops, the gun race's instant change and the match's blocking.
#include <gtest/gtest.h>

#include "core/kx_event_handler.h"
#include "match/kx_gun_race.h"
#include "weapons/i_gun_manager_links.h"
#include "weapons/kx_weapon_animation.h"
#include "weapons_fixture.h"

using namespace weapons_test;

namespace {

// The floor-weapon manager as far as the gun manager sees it.
class FakePickups : public engine::Behaviour, public IGunPickUpManager {
  public:
    // What one ThrowGun call carried, apart from its vector argument. For info the order is spare
    // magazines first, then the rounds in the magazine.
    struct Drop {
        int gunID;
        std::array<int, 2> info;
        bool autoDestroy;
    };
    std::vector<Drop> drops;
    void ThrowGun(int gunID, engine::Vector3, std::array<int, 2> info, bool autoDestroy) override {
        drops.push_back({gunID, info, autoDestroy});
    }
};

// Looks ids up by name, so the tests don't depend on the order of the weapon table.
int idOf(const char* name) { return kx_GameData::Instance()->GetWeaponID(name); }

// The class the player picked, as the scene's class manager answers it.
class FakeClasses : public engine::Behaviour, public IClassLoadoutSource {
  public:
    bool chosen = true;
    std::array<int, 4> ids{};
    // Without a chosen class, out is left untouched and the answer is false, so the caller has to
    // look at the result before it uses the ids.
    bool SelectedLoadout(std::array<int, 4>& out) const override {
        if (chosen) out = ids;
        return chosen;
    }
};

// Runs a complete weapon rig in the world. Tests act on it through keys, the wheel, pickup events
// or direct calls, then compare the weapon in hand, the slots and the recorded drops.
class Manager : public WeaponWorld {
  protected:
    void SetUp() override {
        // Created before the rig, so the pickup manager is already in the scene when the gun
        // manager starts.
        pickups = &engine::GameObject::Create("Pickups").AddComponent<FakePickups>();
        manager = &kx_WeaponPrefabs::BuildWeaponRig(*weaponRoot);
        step(2);
        // Gives the first weapon a second to settle, so each test begins with no start-up action
        // still running.
        stepFor(1.0f);
    }
    kx_Gun* inHand() const { return manager->GetCurrentWeapon(); }
    std::string inHandName() const { return inHand() ? inHand()->Info().Name : "none"; }
    // Counts shown weapons over the whole list and not just the four slots, so a gun left active
    // after it lost its slot is caught too. Outside of blocking the tests expect exactly one.
    int activeGuns() const {
        int n = 0;
        for (auto& g : manager->AllGuns) n += g && g->gameObject().activeInHierarchy() ? 1 : 0;
        return n;
    }
    // Two frames let the tap be seen and acted on before the caller checks anything. They also
    // count towards any switch that the tap starts.
    void press(engine::KeyCode key) {
        input().tap(key);
        step(2);
    }
    // Clips are whole magazines and bullets the rounds in the dropped gun's magazine; both are
    // passed on unchecked, so tests can send negative or huge values.
    GunPickUpData pickup(const char* weapon, int clips, int bullets) const {
        GunPickUpData e;
        e.ID = idOf(weapon);
        e.Clips = clips;
        e.Bullets = bullets;
        return e;
    }

    FakePickups* pickups = nullptr;
    kx_GunManager* manager = nullptr;
};

}  // namespace

TEST_F(Manager, StartsWithTheDefaultAssaultLoadoutInHand) {
    EXPECT_EQ(inHandName(), "Assault Rifle");
    EXPECT_EQ(manager->PlayerEquip[1]->Info().Name, "Service Pistol");
    EXPECT_EQ(manager->PlayerEquip[2]->Info().Name, "Frag Grenade");
    EXPECT_EQ(manager->PlayerEquip[3]->Info().Name, "Combat Knife");
    EXPECT_EQ(activeGuns(), 1);
    EXPECT_EQ(hud->slots[1].weaponName, "Service Pistol");
    EXPECT_TRUE(manager->isGameStarted);
}

TEST_F(Manager, AChosenClassFillsTheSlotsAndAnUnknownOrEmptySlotStaysEmpty) {
    auto& classes = engine::GameObject::Create("Classes").AddComponent<FakeClasses>();
    // Builds a separate rig for each loadout. The class answer is set first and the rig is
    // assembled while inactive, so its start-up runs only on activation, with all parts and the
    // wanted answer in place. The result holds the four slot names, with "-" for an empty slot.
    const auto rigWith = [&](std::array<int, 4> ids, bool chosen) {
        classes.ids = ids;
        classes.chosen = chosen;
        engine::GameObject& rig = engine::GameObject::Create("ClassRig");
        rig.SetActive(false);
        kx_GunManager& m = kx_WeaponPrefabs::BuildWeaponRig(rig);
        rig.SetActive(true);
        step(2);
        std::array<std::string, 4> names;
        for (int i = 0; i < 4; ++i)
            names[static_cast<std::size_t>(i)] =
                m.PlayerEquip[static_cast<std::size_t>(i)]
                    ? m.PlayerEquip[static_cast<std::size_t>(i)]->Info().Name
                    : "-";
        return names;
    };
    using Names = std::array<std::string, 4>;
    EXPECT_EQ(
        rigWith({idOf("Bolt Sniper"), idOf("Heavy Pistol"), idOf("Molotov"), idOf("Combat Knife")},
                true),
        (Names{"Bolt Sniper", "Heavy Pistol", "Molotov", "Combat Knife"}));
    // Neither -1 nor the unlisted id 77 may fall back to a default weapon: both leave their slot
    // empty, and the slots around them are still filled.
    EXPECT_EQ(rigWith({idOf("Compact SMG"), -1, 77, idOf("Combat Knife")}, true),
              (Names{"Compact SMG", "-", "-", "Combat Knife"}));
    EXPECT_EQ(rigWith({}, false),
              (Names{"Assault Rifle", "Service Pistol", "Frag Grenade", "Combat Knife"}))
        << "no class chosen: the default loadout";
}

TEST_F(Manager, NumberKeySwitchesAfterTheSwitchTimeAndIgnoresRepeats) {
    press(engine::KeyCode::Alpha2);
    EXPECT_EQ(manager->currentWeaponIndex, 1) << "the slot changes when the switch starts";
    EXPECT_FALSE(manager->CanSwich);
    press(engine::KeyCode::Alpha3);
    EXPECT_EQ(manager->currentWeaponIndex, 1) << "no switch during a switch";
    // The two presses above have already used four frames of the switch, so a full SwichTime from
    // here reaches past its end.
    stepFor(manager->SwichTime);
    EXPECT_TRUE(manager->CanSwich);
    EXPECT_EQ(inHandName(), "Service Pistol");
    EXPECT_EQ(activeGuns(), 1);
    press(engine::KeyCode::Alpha2);
    EXPECT_TRUE(manager->CanSwich) << "pressing the slot in hand does nothing";
}

// Runs one switch in each style and measures how long CanSwich stays false. The cases share one
// manager, so each starts from the slot where the one before it ended.
TEST_F(Manager, EachSwitchStyleTakesItsOwnTime) {
    struct Case {
        ChangeWeaponStyle style;
        float doneAfter;
    };
    // Reads the length of a slot's TakeOut clip, so the expected time follows the animation and
    // isn't a number written here.
    const auto hideOf = [&](int slot) {
        return manager->PlayerEquip[static_cast<std::size_t>(slot)]
            ->weaponAnimation()
            ->TakeOut.length;
    };
    // Rifle to pistol, pistol to rifle (hidden completely: the pistol's hide), and back.
    for (const Case c : {Case{ChangeWeaponStyle::CounterStrike, 0.0f},
                         Case{ChangeWeaponStyle::HideCompletelyAndThenDraw, hideOf(1)},
                         Case{ChangeWeaponStyle::HideAndDraw, manager->SwichTime}}) {
        manager->changeWeaponStyle = c.style;
        // Goes back and forth between slots 0 and 1: 0 to 1, 1 to 0, 0 to 1. The second case
        // expects the hide time of slot 1 for that reason, so reordering the cases would change
        // the times to expect.
        const int next = manager->currentWeaponIndex == 0 ? 1 : 0;
        manager->ChangeCurrentWeaponTo(next);
        // Time is taken from the world's clock. The wait gives up after five seconds, so a switch
        // that never ends fails the check below and doesn't hang the run.
        const float start = now();
        while (!manager->CanSwich && now() - start < 5.0f) step(1);
        EXPECT_NEAR(now() - start, c.doneAfter, 0.05f) << static_cast<int>(c.style);
        // One more frame, because the style with no delay can be done before any frame has run.
        step(1);
        EXPECT_EQ(manager->GetCurrentGunID(), manager->PlayerEquip[next]->GunID);
        EXPECT_EQ(activeGuns(), 1);
    }
}

TEST_F(Manager, WheelWrapsFromTheFirstSlotToTheLast) {
    input().scroll({0, -1});
    step(2);
    EXPECT_EQ(manager->currentWeaponIndex, 3);
    stepFor(manager->SwichTime + 0.1f);
    EXPECT_EQ(inHandName(), "Combat Knife");
    // Forward from slot 3 wraps to slot 0, which is now empty. The index has to stay at 3; the
    // wheel doesn't search on to slot 1.
    manager->PlayerEquip[0] = nullptr;
    input().scroll({0, 1});
    step(2);
    EXPECT_EQ(manager->currentWeaponIndex, 3) << "an empty target slot is skipped";
}

TEST_F(Manager, QuickKnifeAndQuickGrenadeReturnToTheWeaponInHand) {
    press(engine::KeyCode::V);
    EXPECT_TRUE(manager->isFastFire);
    EXPECT_EQ(inHandName(), "Combat Knife");
    EXPECT_EQ(owner->shots.back().type, GunType::Knife);
    // Two seconds must cover the whole quick action: the strike, putting the knife away and
    // bringing the rifle back, with switching allowed again at the end.
    stepFor(2.0f);
    EXPECT_FALSE(manager->isFastFire);
    EXPECT_EQ(inHandName(), "Assault Rifle");
    EXPECT_TRUE(manager->CanSwich);

    stepFor(1.0f);
    kx_Gun& grenade = *manager->PlayerEquip[2];
    // Read before the throw, because the thrown grenade is replaced from the spare: the hand ends
    // at 1 again and the spare is one lower.
    const int spare = grenade.numberOfClips;
    press(engine::KeyCode::G);
    EXPECT_EQ(inHandName(), "Frag Grenade");
    // The throw is reported some time after the key, so the grenade count is checked only after
    // this wait, together with the return to the rifle.
    stepFor(3.0f);
    EXPECT_EQ(owner->grenades, 1);
    EXPECT_EQ(inHandName(), "Assault Rifle");
    EXPECT_EQ(grenade.bulletsLeft, 1) << "a spare grenade moves into the hand";
    EXPECT_EQ(grenade.numberOfClips, spare - 1);
}

TEST_F(Manager, ChangeToFindsTheWeaponByItsIdNotByItsPlace) {
    const int sniper = idOf("Bolt Sniper");
    ASSERT_NE(manager->AllGuns[static_cast<std::size_t>(sniper)]->GunID, -1);
    // No frame is stepped before the checks: the instant change must have put the sniper both in
    // the hand and in slot 0 by the time the call returns.
    manager->ChangeToInstant(sniper);
    EXPECT_EQ(inHandName(), "Bolt Sniper");
    EXPECT_EQ(manager->PlayerEquip[0]->GunID, sniper);
    manager->ChangeToInstant(99);
    EXPECT_TRUE(logged("The FPWeapon: 99 has not been added on this player prefab."));
    EXPECT_EQ(inHandName(), "Bolt Sniper") << "a missing id changes nothing";
    // Unlike the instant change, this one runs as a timed switch, so the result is checked only
    // after SwichTime has passed.
    manager->ChangeTo(idOf("Compact SMG"));
    stepFor(manager->SwichTime + 0.1f);
    EXPECT_EQ(inHandName(), "Compact SMG");
    EXPECT_EQ(activeGuns(), 1);
}

TEST_F(Manager, BlockingHidesEveryWeaponAndTellsTheOtherClients) {
    manager->BlockAllWeapons();
    EXPECT_EQ(activeGuns(), 0);
    EXPECT_FALSE(crosshair->visible());
    // The key must be ignored while blocked. If the index moved here, the release would bring out
    // the pistol and not the weapon that was hidden.
    press(engine::KeyCode::Alpha2);
    EXPECT_EQ(manager->currentWeaponIndex, 0);
    manager->ReleaseWeapons(true);
    step(1);
    EXPECT_EQ(activeGuns(), 1);
    EXPECT_TRUE(crosshair->visible());
    // The exact list also rules out repeated messages: one block and one release, with nothing
    // sent by the key press in between.
    EXPECT_EQ(owner->blocked, (std::vector<bool>{true, false}));
    // With nothing equipped, the current id reads -1, which callers have to tell apart from a real
    // weapon id.
    manager->UnEquipEverything();
    EXPECT_EQ(manager->GetCurrentGunID(), -1);
    EXPECT_FALSE(hud->slotBarShown);
}

TEST_F(Manager, GunRaceIgnoresNumberKeysAndTheWheel) {
    // Set after start-up, so it tests only the input lock; the rifle from the default loadout
    // stays in slot 0.
    manager->isGunRace = true;
    press(engine::KeyCode::Alpha2);
    input().scroll({0, 1});
    step(2);
    EXPECT_EQ(manager->currentWeaponIndex, 0);
}

TEST_F(Manager, DroppingTheWeaponInHandSendsItsAmmunition) {
    kx_Gun& rifle = *manager->PlayerEquip[0];
    rifle.bulletsLeft = 12;
    // At 30 rounds per magazine, 95 spare rounds make 3 whole magazines; the 5 over don't go into
    // the drop. The 12 rounds in the gun are sent as they are.
    rifle.numberOfClips = 95;
    manager->ThrwoCurrent(true);
    ASSERT_EQ(pickups->drops.size(), 1u);
    EXPECT_EQ(pickups->drops[0].gunID, rifle.GunID);
    EXPECT_EQ(pickups->drops[0].info, (std::array<int, 2>{3, 12})) << "[spare magazines, rounds]";
    EXPECT_TRUE(pickups->drops[0].autoDestroy);
}

// [SECTION] floor pickups: mode x slot

namespace {

// Where the weapon from the floor would go: already carried, into an empty slot, into a filled
// slot that isn't in hand, or into the slot of the weapon in hand.
enum class Slot { Held, Empty, OtherSlot, InHand };

// One row of the table. switches says whether another weapon is in hand at the end, and drops
// whether an old one was thrown; the two are independent.
struct PickupCase {
    const char* name;
    AutoChangeOnPickup mode;
    Slot slot;
    bool switches;
    bool drops;
};
// Lets the test framework print a row by its name when a check fails.
std::ostream& operator<<(std::ostream& os, const PickupCase& c) { return os << c.name; }

class FloorPickup : public Manager, public ::testing::WithParamInterface<PickupCase> {};

}  // namespace

TEST_P(FloorPickup, SwitchesAndDropsAsTheModeSays) {
    const PickupCase& c = GetParam();
    manager->EquipPickUpMode = c.mode;
    const char* weapon = "Battle Rifle";
    switch (c.slot) {
        case Slot::Held:
            weapon = "Assault Rifle";
            break;
        case Slot::Empty:
            // The slot is emptied directly in the array, so no drop is recorded and the drop check
            // below sees only what the pickup caused.
            manager->PlayerEquip[1] = nullptr;  // no secondary: a pistol goes there
            weapon = "Heavy Pistol";
            break;
        case Slot::OtherSlot:
            weapon = "Heavy Pistol";  // only the secondary slot takes it; the rifle is in hand
            break;
        case Slot::InHand:
            weapon = "Battle Rifle";
            break;
    }
    const int before = inHand()->GunID;
    kx_EventHandler::PickUpGunEvent(pickup(weapon, 2, 7));
    // A replacement takes effect only when PickUpTime is over, so an earlier check would still
    // find the old weapon in hand.
    stepFor(manager->PickUpTime + 0.2f);
    const bool switched = inHand()->GunID != before;
    EXPECT_EQ(switched, c.switches);
    EXPECT_EQ(!pickups->drops.empty(), c.drops);
    // The name is checked only where a switch is expected; otherwise the id comparison has already
    // shown that the old weapon stayed in hand.
    if (c.switches) {
        EXPECT_EQ(inHandName(), weapon);
    }
    EXPECT_EQ(activeGuns(), 1);
}

// The mode decides only whether the new weapon comes to hand, not whether the old one is dropped:
// with Never, a pistol still replaces the pistol in the other slot, with a drop but no switch.
// Replacing the weapon in hand switches even with Never, as that slot has nothing else to show.
// Empty slots and weapons already carried give no drop. The last argument turns each row's name
// into its test name, so names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, FloorPickup,
    ::testing::Values(
        PickupCase{"held_always", AutoChangeOnPickup::Always, Slot::Held, false, false},
        PickupCase{"empty_always", AutoChangeOnPickup::Always, Slot::Empty, true, false},
        PickupCase{"empty_only_on_empty", AutoChangeOnPickup::OnlyOnEmptySlots, Slot::Empty, true,
                   false},
        PickupCase{"empty_only_on_replacements", AutoChangeOnPickup::OnlyOnReplacements,
                   Slot::Empty, false, false},
        PickupCase{"empty_never", AutoChangeOnPickup::Never, Slot::Empty, false, false},
        PickupCase{"other_slot_always", AutoChangeOnPickup::Always, Slot::OtherSlot, true, true},
        PickupCase{"other_slot_only_on_empty", AutoChangeOnPickup::OnlyOnEmptySlots,
                   Slot::OtherSlot, false, true},
        PickupCase{"other_slot_only_on_replacements", AutoChangeOnPickup::OnlyOnReplacements,
                   Slot::OtherSlot, true, true},
        PickupCase{"other_slot_never", AutoChangeOnPickup::Never, Slot::OtherSlot, false, true},
        PickupCase{"in_hand_never", AutoChangeOnPickup::Never, Slot::InHand, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Manager, ReplacingTheWeaponInHandTakesThePickupTimeAndDropsTheOldOne) {
    kx_Gun& rifle = *manager->PlayerEquip[0];
    // A count that differs from a full magazine, so the drop can be seen to carry the old rifle's
    // rounds and not those of the new weapon.
    rifle.bulletsLeft = 20;
    kx_EventHandler::PickUpGunEvent(pickup("Battle Rifle", 2, 7));
    // Fetched from the full weapon list, because the new gun isn't in hand yet and has to be
    // watched while the pickup runs.
    kx_Gun& taken = *manager->GetGunOnListById(idOf("Battle Rifle"));
    stepFor(manager->PickUpTime - 0.2f);
    EXPECT_FALSE(taken.gameObject().activeSelf()) << "not usable during the pickup";
    EXPECT_FALSE(rifle.CanFire()) << "the old weapon is being put away";
    // Together the two waits end 0.2 s after PickUpTime, so the checks sit 0.2 s on either side of
    // the moment the weapon changes.
    stepFor(0.4f);
    EXPECT_EQ(inHandName(), "Battle Rifle");
    ASSERT_EQ(pickups->drops.size(), 1u);
    EXPECT_EQ(pickups->drops[0].gunID, rifle.GunID);
    EXPECT_EQ(pickups->drops[0].info[1], 20);
}

TEST_F(Manager, PickedUpAmmunitionIsWholeMagazinesWithinTheWeaponsCaps) {
    struct Case {
        int clips, bullets;
        int magazine, spare;
    };
    // A weapon already carried takes the dropped magazines as rounds of its own size.
    kx_Gun& rifle = *manager->PlayerEquip[0];
    // With no spare, the result shows just what the pickup adds: 3 magazines x 30 rounds = 90.
    rifle.numberOfClips = 0;
    kx_EventHandler::PickUpGunEvent(pickup("Assault Rifle", 3, 0));
    EXPECT_EQ(rifle.numberOfClips, 90);
    // Battle Rifle: magazine 20, cap 20 x 8 = 160.
    for (const Case c : {Case{2, 7, 7, 40}, Case{2, 0, 0, 40}, Case{-3, -5, 0, 0},
                         Case{1'000'000'000, 9999, 20, 160}}) {
        // All cases set up the same gun, so each must overwrite what the last one left. Two
        // magazines give 2 x 20 = 40 spare rounds, with 7 in the gun; negative counts become 0. A
        // billion magazines would be 20 billion rounds, more than an int holds, so the cap must
        // apply without the product overflowing; 9999 rounds are cut to the magazine's 20.
        kx_Gun& gun = *manager->GetGunOnListById(idOf("Battle Rifle"));
        manager->SetUpPickUpWeapon(pickup("Battle Rifle", c.clips, c.bullets), gun, 0);
        EXPECT_EQ(gun.bulletsLeft, c.magazine) << c.clips << " x " << c.bullets;
        EXPECT_EQ(gun.numberOfClips, c.spare) << c.clips << " x " << c.bullets;
    }
}

TEST_F(Manager, PickupWithoutManagerOrUnknownWeaponLogsAndChangesNothing) {
    kx_EventHandler::PickUpGunEvent(pickup("Assault Rifle", 1, 1));
    GunPickUpData unknown = pickup("Assault Rifle", 1, 1);
    unknown.ID = 77;
    kx_EventHandler::PickUpGunEvent(unknown);
    EXPECT_TRUE(logged("The weapon 77 is not listed in this player prefab."));
    // Without this link nothing can take the weapon that would be dropped, so the pickup must be
    // refused as a whole and not lose the rifle.
    manager->pickupManager.reset();
    kx_EventHandler::PickUpGunEvent(pickup("Battle Rifle", 1, 1));
    EXPECT_TRUE(logged("Need a 'Pick Up Manager' in the scene!"));
    // Longer than a pickup needs, so a change that was only delayed would show up too.
    stepFor(3.0f);
    EXPECT_EQ(inHandName(), "Assault Rifle");
}

TEST_F(Manager, GunRaceWeaponIsPutInTheFirstSlotAtStart) {
    auto& race = engine::GameObject::Create("Race").AddComponent<kx_GunRace>();
    race.GunOrderList = {idOf("Heavy Pistol"), idOf("Compact SMG")};
    engine::GameObject& rig = engine::GameObject::Create("SecondRig");
    rig.SetActive(false);
    kx_GunManager& raced = kx_WeaponPrefabs::BuildWeaponRig(rig);
    // Has to be set while the rig is inactive: start-up reads it to put the race's weapon in the
    // first slot, and activation below is what starts the rig.
    raced.isGunRace = true;
    rig.SetActive(true);
    step(2);
    EXPECT_EQ(raced.GetCurrentGunID(), idOf("Heavy Pistol"));
    // The race moves the gun in hand on through the match's link.
    race.GetNextGun();
    EXPECT_EQ(raced.GetCurrentGunID(), idOf("Compact SMG"));
}
