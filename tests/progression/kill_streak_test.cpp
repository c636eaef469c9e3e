// Kill streaks on one client: ordinals, streak notices and their bonus, unlocks in order,
// Skip entries, the assets' refusals, and the handler's rules for using abilities and for
// event 109.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/kx_event_handler.h"
#include "core/kx_update_manager.h"
#include "match/kx_kill_feed.h"
#include "one_world.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "progression/kill_streak_weapon_id.h"
#include "progression/kx_kill_notifier.h"
#include "progression/kx_kill_notifier_utils.h"
#include "progression/kx_kill_streak_ability_ui.h"
#include "progression/kx_kill_streak_handler.h"
#include "progression/kx_kill_streak_manager.h"
#include "progression/kx_missile.h"
#include "progression/progression_probe.h"

namespace progression_test {
namespace {

using namespace Korvo::Addon::KillStreak;

// The suffix follows the last digit, except that numbers ending in 11, 12 or 13 take "th". The
// exception looks at the last two digits, so 111 gives "111th" while 101 gives "101st". Zero and
// negative numbers come back as bare digits with no suffix.
TEST(Ordinals, SuffixesFollowTheLastDigitsExceptTheTeens) {
    const struct {
        int n;
        const char* text;
    } cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},     {4, "4th"},    {11, "11th"},
                 {12, "12th"}, {13, "13th"}, {21, "21st"},   {22, "22nd"},  {111, "111th"},
                 {0, "0"},     {-3, "-3"},   {101, "101st"}, {112, "112th"}};
    for (const auto& c : cases) EXPECT_EQ(kx_KillNotifierUtils::AddOrdinal(c.n), c.text) << c.n;
}

// The entry has a name and an id but lacks the executer, so loading must throw an AssetError whose
// text holds the JSON path of the missing field, with the entry's index (0) in it. Any other
// exception type is not caught here and fails the test as well.
TEST(StreakAssets, AnAbilityWithoutAnExecuterIsRefused) {
    try {
        kx_KillStreakData::FromJson(
            {{"killStreaksAbilities", {{{"AbilityName", "Spy Plane"}, {"abilityID", "UAV"}}}}},
            "KillStreakData.json");
        // Reached when FromJson returns instead of throwing; without it a silent acceptance would
        // pass the test.
        FAIL() << "accepted";
    } catch (const engine::AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("/killStreaksAbilities/0/abilityExecuter"),
                  std::string::npos)
            << e.what();
    }
}

class Streaks : public OneWorld {
  protected:
    // The base class has already built the world and made it current, so the components can be
    // created here. They share one game object, and one step runs before the test body so that no
    // kill is dispatched to components that have not yet lived through a frame. The two pointers
    // are borrowed from that object and last as long as the world.
    Streaks() {
        engine::GameObject& go = engine::GameObject::Create(world(), "KillStreak");
        go.AddComponent<Korvo::Internal::kx_UpdateManager>();
        go.AddComponent<kx_KillStreakAbilityUI>();
        go.AddComponent<kx_KillNotifier>();
        handler = &go.AddComponent<kx_KillStreakHandler>();
        manager = &go.AddComponent<kx_KillStreakManager>();
        world().step();
    }
    // Sends the kill straight to the event handler, with no victim, weapon or damage behind it,
    // and does not step the world. Repeated calls therefore land in the same frame unless the test
    // steps between them.
    void kill(bool headShot = false) {
        KillInfo k;
        k.Killer = "Ann";
        k.Killed = "Bob";
        k.byHeadShot = headShot;
        kx_EventHandler::DispatchLocalKillEvent(k);
    }
    // Looks the probe up through the current world, which the fixture's scope keeps set for the
    // whole test.
    ProgressionProbe& probe() { return ProgressionProbe::Current(); }
    kx_KillStreakHandler* handler = nullptr;
    kx_KillStreakManager* manager = nullptr;
};

TEST_F(Streaks, NoticesQueueInOrderAndAbilitiesUnlockAtTheirKills) {
    // All five kills arrive before a single step, so the notices have to queue up instead of being
    // shown as each kill happens.
    for (int i = 0; i < 5; ++i) kill();
    for (int i = 0; i < 600; ++i) world().step();  // ten seconds of notices
    std::vector<std::string> texts;
    for (const ProgressionNotice& n : probe().notices()) texts.push_back(n.text);
    // A new streak notice replaces the one shown (OverrideOnNewStreak); the second unlock
    // waits for the first unlock notice to end.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"1ST KILL", "2ND KILL", "3RD KILL", "UNLOCKED SPY PLANE",
                                        "4TH KILL", "5TH KILL", "UNLOCKED HELICOPTER"}));
    // The spy plane comes with the third kill and the helicopter with the fifth; five kills are
    // not enough for the missile gust.
    ASSERT_EQ(handler->availableAbilities.size(), 2u);
    EXPECT_TRUE(handler->Find(AbilityType::UAV)->Available);
    EXPECT_FALSE(handler->Find(AbilityType::MissileGust)->Available);
    // Each notice its own sound, each unlock the unlock sound and the ability's icon.
    const engine::AudioLog& sounds = engine::AudioLog::of(world());
    // A count of exactly one shows that a notice replaced early by the next streak still played
    // its sound, and that none played twice.
    for (const char* clip : {"streak.1", "streak.2", "streak.3", "streak.4", "streak.5"})
        EXPECT_EQ(sounds.count(engine::AudioEvent::Kind::PlayOneShot, clip), 1u) << clip;
    EXPECT_EQ(sounds.count(engine::AudioEvent::Kind::PlayOneShot, "ability.unlock"), 2u);
    EXPECT_EQ(kx_KillStreakAbilityUI::Instance()->unlockIcon(), "ability.helicopter");
}

TEST_F(Streaks, AHeadShotTakesItsOwnIconOnlyWithPriorityAndTheNameModeShowsTheName) {
    kx_KillNotifierData& data = *kx_KillNotifierData::Instance();
    kx_KillNotifier& notifier = *kx_KillNotifier::Instance();
    // The same head shot is the first kill in each row, so differences in text and icon come from
    // the two settings alone. The secondary mark is expected just where the head shot did not take
    // the main icon.
    const struct {
        bool priority;
        KillNotifierTextType mode;
        const char *text, *icon;
        bool secondary;
    } cases[] = {
        {false, KillNotifierTextType::KillCount, "1ST KILL", "streak.1", true},
        {true, KillNotifierTextType::KillCount, "1ST KILL", "streak.headshot", false},
        {false, KillNotifierTextType::KillName, "FIRST BLOOD", "streak.1", true},
    };
    for (const auto& c : cases) {
        data.prioretizeHeadShotNotification = c.priority;
        data.killNotifierTextType = c.mode;
        // Without this reset the second row would be the second kill of one streak and show "2ND
        // KILL" in place of the first-kill text.
        kx_EventHandler::DispatchPlayerLocalDeathEvent();  // a new streak
        kill(true);
        EXPECT_EQ(notifier.shownText(), c.text);
        EXPECT_EQ(notifier.shownIcon(), c.icon) << c.text;
        EXPECT_EQ(notifier.secondaryShown(), c.secondary) << c.icon;
    }
}

TEST_F(Streaks, ANoticeStaysItsTimeThenFadesAtThreePerSecondAndDeathHidesItAtOnce) {
    kx_KillNotifier& notifier = *kx_KillNotifier::Instance();
    const float shown = kx_KillNotifierData::Instance()->TimeToShow;
    kill();
    EXPECT_FLOAT_EQ(notifier.alpha(), 1.0f);
    // At 60 frames a second the ten extra frames are 1/6 s, and a fade of 3 per second takes about
    // 0.5 off the alpha in that time. The bounds 0.2 and 0.8 leave a few frames of slack on either
    // side.
    world().stepFrames(static_cast<int>(shown * 60.0f) + 10);  // a sixth of a second fading
    EXPECT_GT(notifier.alpha(), 0.2f);
    EXPECT_LT(notifier.alpha(), 0.8f);
    EXPECT_TRUE(notifier.isShowing());
    // Thirty more frames could fade 1.5, more than the alpha that is left, so it must stop at
    // exactly zero and end the notice.
    world().stepFrames(30);
    EXPECT_FLOAT_EQ(notifier.alpha(), 0.0f);
    EXPECT_FALSE(notifier.isShowing());
    kill();
    EXPECT_FLOAT_EQ(notifier.alpha(), 1.0f);
    // No step follows the dispatch, so the hiding has to happen inside the event itself and not
    // through the fade.
    kx_EventHandler::DispatchPlayerLocalDeathEvent();
    EXPECT_FALSE(notifier.isShowing());
    EXPECT_FLOAT_EQ(notifier.alpha(), 0.0f);
}

TEST_F(Streaks, ASkippedEntryUnlocksNothingAndAnEmptyListStillChecksAbilities) {
    kx_KillNotifierData* data = kx_KillNotifierData::Instance();
    // The list is indexed from zero, so entry 2 belongs to the third kill, the one that would
    // otherwise unlock the spy plane.
    data->KillsStreaks[2].Skip = true;
    kill();
    kill();
    kill();  // the third kill: skipped, though it reaches the spy plane
    EXPECT_FALSE(handler->Find(AbilityType::UAV)->Available);
    // With no entries left there is nothing to skip or show. The fourth kill then unlocks the spy
    // plane although its mark is three, so an unlock held back at its own kill is still granted at
    // a later one.
    data->KillsStreaks.clear();
    kill();
    EXPECT_TRUE(handler->Find(AbilityType::UAV)->Available) << "no notices, abilities still";
    EXPECT_EQ(manager->queueNotifiers.size(), 0u);
}

TEST_F(Streaks, DeathResetsTheStreakAndFreesUsedAbilitiesForANewStreak) {
    for (int i = 0; i < 3; ++i) kill();
    const int uav = handler->IndexOf(AbilityType::UAV);
    // Consume takes the ability's index in the handler's list, not its type, hence the lookup just
    // before it.
    handler->Consume(uav);
    EXPECT_TRUE(handler->Find(AbilityType::UAV)->Used);
    kx_EventHandler::DispatchPlayerLocalDeathEvent();
    EXPECT_EQ(manager->currentStreak, 0);
    EXPECT_FALSE(handler->Find(AbilityType::UAV)->Used);
    // The streak is back at zero, so the full three kills are needed again. Clearing Used on death
    // is what lets the same ability be earned a second time.
    for (int i = 0; i < 3; ++i) kill();
    EXPECT_TRUE(handler->Find(AbilityType::UAV)->Available) << "earned again";
}

// A failed ConsumeAbility must leave the handler as it was before the call: the executing flag is
// down again and the ability is still available and unused, so the player can try again.
TEST_F(Streaks, ARefusedAnnouncementClearsTheBlockAtOnceAndUsesNothing) {
    for (int i = 0; i < 3; ++i) kill();
    // Offline without a room: the event cannot be raised.
    EXPECT_FALSE(handler->ConsumeAbility(AbilityType::UAV));
    EXPECT_FALSE(handler->isExecutingAbility);
    EXPECT_TRUE(handler->Find(AbilityType::UAV)->Available);
    EXPECT_FALSE(handler->Find(AbilityType::UAV)->Used);
}

TEST_F(Streaks, MalformedOrForgedEvents109AreDroppedAndUnknownAbilitiesWarned) {
    net::MessageInfo from4;
    from4.sender = 4;
    // The rows are an empty table, an id of the wrong type, an id with no player, two events
    // naming a player other than sender 4 (one under "actor", one under "player"), and an event
    // that names its sender correctly but has an unknown id.
    const struct {
        net::NetTable data;
        bool dropped;
    } cases[] = {
        {{}, true},
        {{{"abilityID", "UAV"}}, true},
        {{{"abilityID", std::int32_t{0}}}, true},
        {{{"abilityID", std::int32_t{0}}, {"actor", net::PlayerRef{1}}}, true},
        {{{"abilityID", std::int32_t{1}}, {"player", net::PlayerRef{2}}}, true},
        {{{"abilityID", std::int32_t{9}}, {"actor", net::PlayerRef{4}}}, false},
    };
    int expected = 0;
    for (const auto& c : cases) {
        handler->OnKillStreakEvent(c.data, from4);
        // The probe's counter runs on over the whole loop, so the expected value is a running
        // total. Checking it after each row ties a wrong count to the row that caused it. The
        // unknown ability adds nothing, as it is warned about and not counted as dropped.
        expected += c.dropped ? 1 : 0;
        EXPECT_EQ(probe().droppedEvents, expected);
    }
    EXPECT_TRUE(logged(engine::LogLevel::Warning, "dropped event 109 from actor 4 naming actor 1"));
    EXPECT_TRUE(logged(engine::LogLevel::Warning, "Unknown abilityID 9"));
}

TEST_F(Streaks, AStrikesPositionsAreCutToTheMissileCountAndOnlyFinitePointsKept) {
    net::MessageInfo from4;
    from4.sender = 4;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Of the six entries the second is not finite and the third is not a point, which leaves x =
    // 1, 2, 3, 4. Cutting those to three gives 1, 2, 3. Cutting the raw list first would have left
    // just x = 1, so the order of filter and cut matters.
    net::NetArray points{net::Vec3{1, 100, 1}, net::Vec3{nan, 100, 0}, std::int32_t{3},
                         net::Vec3{2, 100, 2}, net::Vec3{3, 100, 3},   net::Vec3{4, 100, 4}};
    // Registered before the event so that the strike finds this prefab when it drops a missile.
    // Zero speed keeps each missile at its starting point, where its position can be read
    // afterwards.
    world().scenes().addPrefab("SingleMissile", [](engine::GameObject& go) {
        go.AddComponent<kx_Missile>().speed = 0;  // hangs where it starts
    });
    handler->OnKillStreakEvent(
        {{"abilityID", std::int32_t{1}}, {"player", net::PlayerRef{4}}, {"positions", points}},
        from4);
    // Two seconds of steps give the strike time to drop its missiles.
    for (int i = 0; i < 120; ++i) world().step();
    EXPECT_EQ(probe().droppedEvents, 0);
    EXPECT_TRUE(probe().saw("ENEMY AIRSTREAK INCOMING"));
    EXPECT_EQ(kx_KillStreakAbilityUI::Instance()->executerIcon(), "ability.missile");
    EXPECT_EQ(engine::AudioLog::of(world()).count(engine::AudioEvent::Kind::PlayOneShot,
                                                  "ability.execute"),
              1u);
    EXPECT_EQ(probe().missilesDropped, 3) << "the strike's own count, finite points only";
    std::vector<float> xs;
    for (kx_Missile* m : world().findObjectsOfType<kx_Missile>(true))
        xs.push_back(m->transform().position().x);
    // Sorted so that the comparison does not depend on the order in which the search returns the
    // missiles.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{1, 2, 3}));
}

}  // namespace
}  // namespace progression_test

namespace progression_test {
namespace {

TEST_F(Streaks, KillStreakWeaponIdsComplementTheirIconAndAnUnknownNameIsNoTableWeapon) {
    engine::GameObject& go = engine::GameObject::Create(world(), "KillFeed");
    kx_KillFeed& feed = go.AddComponent<kx_KillFeed>();
    // Taking index 0 first puts the helicopter at index 1, so its weapon id is ~1, which is -2.
    // The test then checks a real position in the list and not just the first one.
    feed.AddCustomIcon("Other", "icon.other");  // index 0 is taken
    // The complement of an index i is -i - 1, negative for every index from zero up. That keeps
    // these ids apart from weapon ids that count up from zero, and applying ~ again gives the
    // index back.
    EXPECT_LT(KillStreakWeaponID("Helicopter"), 0);
    // Before registration the id is negative too, but its complement lies at or past the end of
    // the icon list, so a bounds check on the decoded index is enough to tell that there is no
    // icon.
    EXPECT_GE(~KillStreakWeaponID("Helicopter"), static_cast<int>(feed.customIcons.size()))
        << "an unregistered name names no icon";
    feed.AddCustomIcon("Helicopter", "icon.heli");
    EXPECT_EQ(KillStreakWeaponID("Helicopter"), ~feed.GetCustomIconIndex("Helicopter"));
    EXPECT_EQ(~KillStreakWeaponID("Helicopter"), 1);
}

// The shipped abilities carry the names their bullets and missiles are credited with, and
// the ability strip registers their icons with the kill feed when the match starts.
TEST(StreakAssets, TheAbilitiesRegisterTheKillFeedIconsTheirWeaponIdsName) {
    // This test does not use the fixture, so it makes its own world and scope. The scope is
    // declared after the world and is therefore destroyed before it.
    engine::World w(engine::WorldOptions::ForTest("icons"));
    engine::World::Scope scope(w);
    engine::GameObject& go = engine::GameObject::Create(w, "Hud");
    kx_KillFeed& feed = go.AddComponent<kx_KillFeed>();
    go.AddComponent<kx_KillStreakAbilityUI>();
    // The feed is already in place when this step runs, so the ability strip has somewhere to
    // register its icons.
    w.step();
    for (const char* name : {"Helicopter", "Missile Gust"}) {
        const int index = feed.GetCustomIconIndex(name);
        // A missing icon stops the test here, because the complement compared below means
        // something only for a real index.
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(KillStreakWeaponID(name), ~index) << name;
    }
}

}  // namespace
}  // namespace progression_test
