// The event hub: delivery order, pairing of subscribe and unsubscribe, the list captured at
// the start of a raise, per-world lists and the raise operations that shape their payload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kx_event_handler.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "tests/core/core_fixture.h"

namespace {

using core_test::WorldTest;

// Several recorders write to one log, so the order of its entries is the order of delivery across
// listeners. HearInt adds the payload: "a" hearing 4 writes "a:4".
struct Recorder {
    std::vector<std::string>* log;
    std::string name;
    void Hear() { log->push_back(name); }
    void HearInt(int v) { log->push_back(name + ":" + std::to_string(v)); }
};

// Each test gets a fresh current World, and the event lists belong to the World. That is why tests
// may leave listeners subscribed that are locals of the test body: the next test starts with empty
// lists.
class EventHandlerTest : public WorldTest {};

TEST_F(EventHandlerTest, DeliversInSubscriptionOrderAndStopsAfterRemoval) {
    std::vector<std::string> heard;
    Recorder a{&heard, "a"}, b{&heard, "b"};
    // Bind takes the method as a template argument and the object as a pointer. Two delegates
    // bound to the same pair compare equal, so a listener can be removed without keeping the
    // delegate that was added.
    auto da = kx_Delegate<int>::Bind<&Recorder::HearInt>(&a);
    auto db = kx_Delegate<int>::Bind<&Recorder::HearInt>(&b);
    kx_EventHandler::onChangeWeapon += da;
    kx_EventHandler::onChangeWeapon += db;
    kx_EventHandler::ChangeWeaponEvent(4);
    kx_EventHandler::onChangeWeapon -=
        kx_Delegate<int>::Bind<&Recorder::HearInt>(&a);  // an equal delegate
    kx_EventHandler::ChangeWeaponEvent(5);
    // 4 reaches a and then b; by the time 5 is raised a is gone, so b alone hears it.
    EXPECT_EQ(heard, (std::vector<std::string>{"a:4", "b:4", "b:5"}));
    EXPECT_EQ(kx_EventHandler::onChangeWeapon.count(), 1u);
}

TEST_F(EventHandlerTest, TwiceSubscribedHearsTwiceAndOneRemovalLeavesOne) {
    std::vector<std::string> heard;
    Recorder a{&heard, "a"};
    auto d = kx_Delegate<>::Bind<&Recorder::Hear>(&a);
    kx_EventHandler::onRoundEnd += d;
    kx_EventHandler::onRoundEnd += d;
    kx_EventHandler::DispatchRoundEndEvent();
    kx_EventHandler::onRoundEnd -= d;
    kx_EventHandler::DispatchRoundEndEvent();
    kx_EventHandler::onRoundEnd -= d;
    kx_EventHandler::onRoundEnd -= d;  // not subscribed any more: ignored
    kx_EventHandler::DispatchRoundEndEvent();
    // The raises are heard 2, 1 and 0 times, since each removal takes out one entry and not all
    // equal ones.
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(EventHandlerTest, RaiseWithoutListenersDoesNothing) {
    // Makes sure the raise below really meets an empty list.
    EXPECT_TRUE(kx_EventHandler::onMatchStart.empty());
    kx_EventHandler::CallOnMatchStart();
    kx_EventHandler::DispatchLocalKillEvent(KillInfo{"k", "v", "AK", true});
}

// The list heard is the one that stood when the raise began.
struct SelfRemover {
    std::vector<std::string>* log;
    std::string name;
    SelfRemover* other = nullptr;
    // Chooses what Hear does with other: false unsubscribes it, true subscribes it. With other
    // null the flag has no effect.
    bool addOther = false;
    void Hear() {
        log->push_back(name);
        // Leaves the list while it is being raised, so each subscription is heard in one raise at
        // most.
        kx_EventHandler::onLocalPlayerDeath -= kx_Delegate<>::Bind<&SelfRemover::Hear>(this);
        if (other && !addOther)
            kx_EventHandler::onLocalPlayerDeath -= kx_Delegate<>::Bind<&SelfRemover::Hear>(other);
        if (other && addOther)
            kx_EventHandler::onLocalPlayerDeath += kx_Delegate<>::Bind<&SelfRemover::Hear>(other);
    }
};

TEST_F(EventHandlerTest, UnsubscribingDuringARaiseDoesNotChangeThatRaise) {
    std::vector<std::string> heard;
    SelfRemover second{&heard, "second"};
    // addOther keeps its default of false here, so first unsubscribes second before second's turn
    // has come.
    SelfRemover first{&heard, "first", &second};  // removes itself and the one behind it
    kx_EventHandler::onLocalPlayerDeath += kx_Delegate<>::Bind<&SelfRemover::Hear>(&first);
    kx_EventHandler::onLocalPlayerDeath += kx_Delegate<>::Bind<&SelfRemover::Hear>(&second);
    kx_EventHandler::DispatchPlayerLocalDeathEvent();
    // second is still called from the captured list. Its own removal then finds nothing to remove
    // and is ignored, which leaves the live list empty.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(kx_EventHandler::onLocalPlayerDeath.empty());
    heard.clear();
    kx_EventHandler::DispatchPlayerLocalDeathEvent();
    EXPECT_TRUE(heard.empty());
}

TEST_F(EventHandlerTest, SubscribingDuringARaiseWaitsForTheNextRaise) {
    std::vector<std::string> heard;
    SelfRemover late{&heard, "late"};
    // late is not subscribed by the test; first adds it from inside the raise.
    SelfRemover first{&heard, "first", &late, true};
    kx_EventHandler::onLocalPlayerDeath += kx_Delegate<>::Bind<&SelfRemover::Hear>(&first);
    kx_EventHandler::DispatchPlayerLocalDeathEvent();
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
    kx_EventHandler::DispatchPlayerLocalDeathEvent();
    // The log is not cleared between the raises: "first" comes from the first one and "late" from
    // the second, in which first no longer takes part.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "late"}));
}

TEST_F(EventHandlerTest, ListenerRemovedInANestedRaiseIsSkippedByItButHeardByTheOuter) {
    std::vector<std::string> heard;
    struct Nester {
        std::vector<std::string>* log;
        int depth = 0;
        void Hear(int v) {
            log->push_back("nester:" + std::to_string(v));
            // Only the outermost call removes the target and raises again; without the depth check
            // each nested call would raise another without end.
            if (depth++ == 0) {
                kx_EventHandler::onLocalPlayerFire -=
                    kx_Delegate<int>::Bind<&Recorder::HearInt>(target);
                kx_EventHandler::DispatchLocalPlayerFire(v + 1);
            }
        }
        // The order of the data members matters, as the test fills them by position: log, depth,
        // target.
        Recorder* target = nullptr;
    };
    Recorder tail{&heard, "tail"};
    Nester nester{&heard, 0, &tail};
    // nester has to come before tail, so that the removal happens while tail is still waiting for
    // its turn in the outer raise.
    kx_EventHandler::onLocalPlayerFire += kx_Delegate<int>::Bind<&Nester::Hear>(&nester);
    kx_EventHandler::onLocalPlayerFire += kx_Delegate<int>::Bind<&Recorder::HearInt>(&tail);
    kx_EventHandler::DispatchLocalPlayerFire(1);
    // The nested raise captures its list after the removal and reaches nester alone, giving
    // "nester:2". The outer raise then goes on with its older list and still calls tail with its
    // own value, 1.
    EXPECT_EQ(heard, (std::vector<std::string>{"nester:1", "nester:2", "tail:1"}));
}

TEST_F(EventHandlerTest, AThrowingListenerStopsThatRaiseOnlyAndKeepsTheListSound) {
    std::vector<std::string> heard;
    struct Thrower {
        void Hear() { throw std::runtime_error("listener failed"); }
    } thrower;
    Recorder after{&heard, "after"};
    // The thrower is subscribed first, so an empty log shows that the listeners behind it were not
    // reached.
    kx_EventHandler::onPlayerLand += kx_Delegate<>::Bind<&Thrower::Hear>(&thrower);
    kx_EventHandler::onPlayerLand += kx_Delegate<>::Bind<&Recorder::Hear>(&after);
    // The hub does not swallow the exception: whoever raises the event has to expect it.
    EXPECT_THROW(kx_EventHandler::DispatchPlayerLandEvent(), std::runtime_error);
    EXPECT_TRUE(heard.empty());
    // Removing and raising again shows that the list still works after the exception.
    kx_EventHandler::onPlayerLand -= kx_Delegate<>::Bind<&Thrower::Hear>(&thrower);
    kx_EventHandler::DispatchPlayerLandEvent();
    EXPECT_EQ(heard, (std::vector<std::string>{"after"}));
}

TEST_F(EventHandlerTest, PlayerClassChangeRaisesWithoutPayloadForEveryClass) {
    std::vector<std::string> heard;
    Recorder r{&heard, "changed"};
    kx_EventHandler::onPlayerClassChanged += kx_Delegate<>::Bind<&Recorder::Hear>(&r);
    // The class passed to the dispatch does not reach the listeners, whose delegate takes no
    // arguments. All they can tell is that a change took place, once per call.
    for (PlayerClass c :
         {PlayerClass::Assault, PlayerClass::Recon, PlayerClass::Support, PlayerClass::Engineer})
        kx_EventHandler::DispatchPlayerClassChange(c);
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(EventHandlerTest, RemoteActorDespawnCarriesNoRecord) {
    struct Seen {
        // calls and records grow together, so the same index in both describes one raise.
        std::vector<std::pair<std::string, bool>> calls;
        std::vector<KorvoPlayer*> records;
        void Hear(const std::string& name, KorvoPlayer* p, bool spawning) {
            calls.emplace_back(name, spawning);
            records.push_back(p);
        }
    } seen;
    kx_EventHandler::onRemoteActorChange +=
        kx_Delegate<const std::string&, KorvoPlayer*, bool>::Bind<&Seen::Hear>(&seen);
    auto* fake = reinterpret_cast<KorvoPlayer*>(&seen);  // any non-null record; never dereferenced
    kx_EventHandler::OnRemoteActorChange("Bot 1", fake, true);
    // The record is passed in here as well, yet the hub hands listeners nullptr when spawning is
    // false. A listener must check the flag or the pointer before it uses the record.
    kx_EventHandler::OnRemoteActorChange("Bot 1", fake, false);
    ASSERT_EQ(seen.records.size(), 2u);
    EXPECT_EQ(seen.records[0], fake);
    EXPECT_EQ(seen.records[1], nullptr);
    EXPECT_EQ(seen.calls[1], (std::pair<std::string, bool>{"Bot 1", false}));
}

TEST_F(EventHandlerTest, PayloadsReachListenersUnchanged) {
    struct Seen {
        KillInfo kill;
        int bullets = 0, projectiles = 0, gun = 0;
        engine::Vector3 drop;
        // Starts at a value that the test does not send, so a drop that never arrives fails the
        // check for 1.
        int kit = -1;
        bool flags[5] = {};
        void Kill(const KillInfo& k) { kill = k; }
        void Ammo(int b, int p, int g) { bullets = b, projectiles = p, gun = g; }
        void Drop(engine::Vector3 at, int type) { drop = at, kit = type; }
        void Effects(bool a, bool b, bool c, bool d, bool e) {
            flags[0] = a, flags[1] = b, flags[2] = c, flags[3] = d, flags[4] = e;
        }
    } seen;
    kx_EventHandler::onLocalKill += kx_EventHandler::LocalKillEvent::Bind<&Seen::Kill>(&seen);
    kx_EventHandler::onAmmoPickUp += kx_EventHandler::EventAmmoKit::Bind<&Seen::Ammo>(&seen);
    kx_EventHandler::onAirKit += kx_EventHandler::EventAirDrop::Bind<&Seen::Drop>(&seen);
    kx_EventHandler::onEffectChange += kx_EventHandler::EffectChange::Bind<&Seen::Effects>(&seen);
    kx_EventHandler::DispatchLocalKillEvent({"Ana", "Bob", "AK-12", true});
    kx_EventHandler::OnAmmo(30, 2, 7);
    kx_EventHandler::DispatchDropEvent({1, 2, 3}, 1);
    // Alternating values make a swap of two neighbouring flags show up.
    kx_EventHandler::SetEffectChange(true, false, true, false, true);
    EXPECT_EQ(seen.kill.Killer, "Ana");
    EXPECT_EQ(seen.kill.KillMethod, "AK-12");
    EXPECT_TRUE(seen.kill.byHeadShot);
    // 30 + 2 + 7, the three numbers raised above.
    EXPECT_EQ(seen.bullets + seen.projectiles + seen.gun, 39);
    EXPECT_EQ(seen.drop, (engine::Vector3{1, 2, 3}));
    EXPECT_EQ(seen.kit, 1);
    EXPECT_TRUE(seen.flags[0] && !seen.flags[1] && seen.flags[2] && !seen.flags[3] &&
                seen.flags[4]);
}

TEST_F(EventHandlerTest, EachWorldHasItsOwnLists) {
    std::vector<std::string> heard;
    Recorder r{&heard, "here"};
    kx_EventHandler::onMatchStart += kx_Delegate<>::Bind<&Recorder::Hear>(&r);
    engine::World other(engine::WorldOptions::ForTest("other"));
    {
        // The event names are static, but they resolve to the lists of the current World. Inside
        // this Scope they mean the lists of other, and when it ends the fixture's World is current
        // again.
        engine::World::Scope s(other);
        EXPECT_TRUE(kx_EventHandler::onMatchStart.empty());
        kx_EventHandler::CallOnMatchStart();
    }
    EXPECT_TRUE(heard.empty());
    kx_EventHandler::CallOnMatchStart();
    EXPECT_EQ(heard.size(), 1u);
}

struct Listener : engine::Behaviour {
    int heard = 0;
    void Hear() { ++heard; }
};

TEST_F(EventHandlerTest, DestroyedListenerThatForgotToUnsubscribeIsSkipped) {
    auto& go = engine::GameObject::Create("listener");
    auto& l = go.AddComponent<Listener>();
    // Points into the listener itself, so it may be read only until the object is destroyed.
    int* counter = &l.heard;
    kx_EventHandler::onGameSettingsChange += kx_Delegate<>::Bind<&Listener::Hear>(&l);
    kx_EventHandler::DispatchGameSettingsChange();
    EXPECT_EQ(*counter, 1);
    // Destroys the object at once instead of at the end of the frame, so the next raise meets a
    // subscription whose listener is already gone.
    engine::DestroyImmediate(&go);
    kx_EventHandler::DispatchGameSettingsChange();  // must not touch the freed listener
    // There is no value left to compare, as the counter went with the listener. Getting here
    // without a crash is the result.
    SUCCEED();
}

TEST_F(EventHandlerTest, FunctorAndFreeFunctionCallbacksPairUp) {
    // Static so that the captureless lambda below can count in it. The separate reset is needed
    // when the test runs more than once in one process, because the initialiser runs only the
    // first time.
    static int freeCalls = 0;
    freeCalls = 0;
    int lambdaCalls = 0;
    auto lambda = [&](bool paused) { lambdaCalls += paused ? 1 : 0; };
    // Of is called on the same named lambda for adding and for removing, and the two delegates
    // compare equal.
    kx_EventHandler::onGamePause += kx_EventHandler::BoolEvent::Of(lambda);
    // The unary plus turns the captureless lambda into a plain function pointer, which is the form
    // this constructor is given.
    kx_EventHandler::onGamePause += kx_EventHandler::BoolEvent(+[](bool) { ++freeCalls; });
    kx_EventHandler::DispatchGamePauseEvent(true);
    kx_EventHandler::onGamePause -= kx_EventHandler::BoolEvent::Of(lambda);
    kx_EventHandler::DispatchGamePauseEvent(true);
    // The lambda hears the first raise alone, while the free function stays subscribed and hears
    // both.
    EXPECT_EQ(lambdaCalls, 1);
    EXPECT_EQ(freeCalls, 2);
}

}  // namespace
