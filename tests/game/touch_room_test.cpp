// The touch path through every consumer that has landed, on the loopback room service:
// Carol plays on a touch World, Dan on a desktop World, in one team deathmatch room on the
// Yard. Carol walks with the joystick and turns with the look pad (Dan's copy of her does
// the same), jumps and crouches, fires, aims, reloads and switches weapons from the HUD,
// throws her kit, pauses the match, chats, kills Dan with the fire button; with the room's bots,
// the auto-fire assistant spares a team-mate bot and shoots Dan; a round that ends while she holds
// the stick and fire leaves nothing held after her respawn.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/korvo_player.h"
#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "game/sim_room.h"
#include "game/sim_weapons.h"
#include "game/social_scene_hooks.h"
#include "game/touch_driver.h"
#include "game/touch_hands.h"
#include "input/kx_auto_weapon_fire.h"
#include "input/kx_touch_helper.h"
#include "match/kx_game_manager.h"
#include "match/kx_room_menu.h"
#include "match/kx_room_menu_hud.h"
#include "match/match_probe.h"
#include "platform/connections/connection_provider.h"
#include "platform/connections/local_services.h"
#include "platform/engine/ui/input_field.h"
#include "platform/physics/collider.h"
#include "player/kx_first_person_controller.h"
#include "player/kx_health_probe.h"
#include "player/kx_player_health_manager.h"
#include "player/kx_throw_kits.h"
#include "social/kx_chat_room.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"

namespace {

using engine::Vector2;
using engine::Vector3;

constexpr float kProtection = 5.5f;  // past every spawn's protection

class TouchRoom : public ::testing::Test {
  protected:
    explicit TouchRoom(GameMode mode = GameMode::TDM, bool withBots = false) {
        game::SimRoom::Options o;
        o.mode = mode;
        o.maxPlayers = 6;
        o.pauseWhileLoading = true;
        if (withBots) o.roomProperties = {{std::string(PropertiesKeys::WithBotsKey), true}};
        game::InstallSocialHooks();  // the in-match chat
        room_ = std::make_unique<game::SimRoom>(o, game::LocalConnection(services_));
    }
    void SetUp() override {
        carol = &room_->AddClient("Carol", true);
        dan = &room_->AddClient("Dan");
        for (game::SimClient* c : {carol, dan}) {
            ASSERT_TRUE(room_->Join(*c)) << c->nick;
            engine::World::Scope scope(c->world);
            match::MatchProbe::Current().recordsDisplays = true;
        }
        const bool oneTeam = room_->options().mode != GameMode::TDM;
        spawn(*carol, oneTeam ? Team::All : Team::Team1, {-10, 1.1f, -15}, 0);
        spawn(*dan, oneTeam ? Team::All : Team::Team2, {-10, 1.1f, -5}, 180);
        for (game::SimClient* c : {carol, dan}) {
            engine::World::Scope scope(c->world);
            kx_EventHandler::CallOnMatchStart();
        }
        room_->StepFor(kProtection);
        fingers = std::make_unique<game::TouchDriver>(carol->world);
    }
    void spawn(game::SimClient& c, Team team, Vector3 at, float yaw) {
        room_->Spawn(c, team, at, yaw);
        ASSERT_TRUE(
            room_->StepUntil([&] { return carol->copyOf(c.nick) && dan->copyOf(c.nick); }, 5.0f))
            << c.nick;
    }
    void step(float seconds) { room_->StepFor(seconds); }
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) room_->Step();
    }
    template <class F>
    decltype(auto) inCarol(F&& fn) {
        engine::World::Scope scope(carol->world);
        return fn();
    }
    kx_TouchHelper& hud() {
        return *inCarol([] { return kx_TouchHelper::Instance(); });
    }
    kx_FirstPersonController& controller() {
        return *carol->player()->GetComponent<kx_FirstPersonController>();
    }
    kx_Gun& gun() { return *game::GunInHand(*carol); }
    float yawOf(engine::GameObject* player) {
        return player->transform().rotation().eulerAngles().y;
    }
    // Hits on Dan's own copy, by Carol.
    int hitsOnDan() {
        engine::World::Scope scope(dan->world);
        int n = 0;
        for (const HealthProbeEvent& e : kx_HealthProbe::Events())
            n += e.kind == HealthProbeEvent::Kind::Hit && e.victim == "Dan" && e.ownerCopy;
        return n;
    }
    bool feedShows(game::SimClient& c, const std::string& killer, const std::string& victim) {
        engine::World::Scope scope(c.world);
        for (const match::ProbeEvent& e : match::MatchProbe::Current().events())
            if (e.kind == match::ProbeKind::Feed && e.text.find(killer) != std::string::npos &&
                e.text.find(victim) != std::string::npos)
                return true;
        return false;
    }
    // The chest of Dan's copy in Carol's World.
    Vector3 dansChest() {
        return carol->copyOf("Dan")->transform().position() + Vector3{0, 0.3f, 0};
    }

    connections::LocalServices services_;
    std::unique_ptr<game::SimRoom> room_;
    game::SimClient* carol = nullptr;
    game::SimClient* dan = nullptr;
    std::unique_ptr<game::TouchDriver> fingers;
};

TEST_F(TouchRoom, TheHudIsCarolsAloneAndShowsFromHerSpawn) {
    EXPECT_NE(fingers->Control("Joystick"), nullptr);
    EXPECT_TRUE(hud().isCanvasShown());
    EXPECT_EQ(game::TouchDriver(dan->world).Control("Joystick"), nullptr) << "a desktop World";
}

TEST_F(TouchRoom, TheControllerWalksWithTheStickTurnsWithThePadJumpsAndCrouches) {
    engine::GameObject* own = carol->player();
    engine::GameObject* copy = dan->copyOf("Carol");
    const Vector3 start = own->transform().position();
    // Forward and right on the stick, 0.6 each way (forward 0.6 x 1.25 walks).
    fingers->Stick({0.6f, 0.6f});
    step(1.0f);
    const Vector3 walked = own->transform().position() - start;
    EXPECT_GT(walked.x, 0.8f) << "the stick moved her right " << walked.x;
    EXPECT_GT(walked.z, 0.8f) << "and forward " << walked.z;
    EXPECT_NEAR(walked.z / walked.x, 1.25f, 0.05f) << "forward counts 1.25 times";
    EXPECT_EQ(controller().State, PlayerState::Walking);
    fingers->Stick({0, 0});
    step(0.5f);
    EXPECT_EQ(controller().State, PlayerState::Idle);
    EXPECT_LT(Vector3::Distance(copy->transform().position(), own->transform().position()), 0.3f)
        << "Dan's copy of her walked the same way";

    const float yaw = yawOf(own);
    for (int i = 0; i < 20; ++i) {
        fingers->Look({12, 0});
        frames();
    }
    fingers->EndLook();
    step(0.5f);
    const float turned = std::fmod(yawOf(own) - yaw + 360.0f, 360.0f);
    EXPECT_GT(turned, 2.0f) << "the look pad turned her right";
    EXPECT_LT(turned, 180.0f);
    EXPECT_LT(std::fabs(yawOf(copy) - yawOf(own)), 1.0f) << "and her copy turned with her";

    fingers->Tap("Jump");
    frames(4);
    EXPECT_EQ(controller().State, PlayerState::Jumping);
    step(1.5f);
    fingers->Tap("Crouch");
    frames(3);
    EXPECT_TRUE(controller().Crounching);
    fingers->Tap("Crouch");
    frames(3);
    EXPECT_FALSE(controller().Crounching);
}

TEST_F(TouchRoom, TheGunFiresAimsAndReloadsFromTheHud) {
    game::AimAt(*carol, {-10, 1.2f, 10});  // over Dan's head, at the far wall
    kx_Gun& rifle = gun();
    ASSERT_EQ(rifle.WeaponType(), GunType::Machinegun);
    const int full = rifle.bulletsLeft;
    fingers->Tap("Fire");
    frames(3);
    EXPECT_LT(rifle.bulletsLeft, full) << "a tap shoots";
    const int afterTap = rifle.bulletsLeft;
    fingers->Press("Fire");
    step(0.5f);
    EXPECT_TRUE(rifle.isFiring);
    fingers->Release("Fire");
    frames(2);
    EXPECT_FALSE(rifle.isFiring);
    EXPECT_LE(rifle.bulletsLeft, afterTap - 4) << "held, the rifle keeps firing";
    fingers->Tap("Aim");
    step(0.3f);
    EXPECT_TRUE(rifle.isAiming);
    fingers->Tap("Aim");
    step(0.3f);
    EXPECT_FALSE(rifle.isAiming);
    fingers->Tap("Reload");
    step(0.4f);
    EXPECT_TRUE(rifle.isReloading);
    step(3.0f);
    EXPECT_EQ(rifle.bulletsLeft, full);
}

TEST_F(TouchRoom, TheSwitcherArrowsSwitchTheGunManager) {
    kx_GunManager& manager = *game::GunManagerOf(*carol);
    ASSERT_EQ(manager.currentWeaponIndex, 0);
    fingers->Tap("Next");
    step(1.5f);
    EXPECT_EQ(manager.currentWeaponIndex, 1);
    EXPECT_EQ(gun().GunID, manager.TouchGunIDInSlot(1));
    fingers->Tap("Previous");
    step(1.5f);
    EXPECT_EQ(manager.currentWeaponIndex, 0);
}

TEST_F(TouchRoom, ThePauseButtonOpensTheRoomMenuAndTheHudHidesUntilResumed) {
    kx_RoomMenuHud* menu = inCarol([] { return kx_RoomMenuHud::Instance(); });
    ASSERT_NE(menu, nullptr);
    inCarol([&] { menu->AutoTeam(false); });  // as the automatic team choice leaves the menu
    ASSERT_FALSE(menu->isMenuOpen());
    fingers->Tap("Pause");
    frames(3);
    EXPECT_TRUE(menu->isMenuOpen());
    EXPECT_FALSE(hud().isCanvasShown());
    // Fingers on the hidden HUD do nothing; the menu's own button resumes.
    const Vector3 at = carol->player()->transform().position();
    fingers->Stick({0, 1});
    step(0.5f);
    EXPECT_LT(Vector3::Distance(carol->player()->transform().position(), at), 0.05f);
    fingers->Stick({0, 0});
    inCarol([&] { menu->Resume(); });
    frames(2);
    EXPECT_FALSE(menu->isMenuOpen());
    EXPECT_TRUE(hud().isCanvasShown());
}

TEST_F(TouchRoom, TheKitButtonThrowsHerOwnSupplyBeaconOnly) {
    auto kitsOf = [](engine::GameObject* p) {
        return p->GetComponent<kx_ThrowKits>()->AmountOfKits;
    };
    const int hers = kitsOf(carol->player());
    const int dansCopy = kitsOf(carol->copyOf("Dan"));
    fingers->Tap("Kit");
    frames(3);
    EXPECT_EQ(kitsOf(carol->player()), hers - 1);
    EXPECT_EQ(kitsOf(carol->copyOf("Dan")), dansCopy) << "another player's copy throws nothing";
}

TEST_F(TouchRoom, PushToTalkTransmitsOnTheRoomsVoiceWhileHeld) {
    voice::VoiceListener listener;
    voice::VoiceClient& voice =
        connections::ConnectionProvider::Of(carol->world).voice(listener, "Carol");
    voice.enterRoom(room_->options().roomName, true);  // as the room's voice joins it
    ASSERT_TRUE(room_->StepUntil([&] { return voice.isJoined(); }, 3.0f));
    fingers->Press("PushToTalk");
    frames(3);
    EXPECT_TRUE(voice.isTransmitting());
    fingers->Release("PushToTalk");
    frames(3);
    EXPECT_FALSE(voice.isTransmitting());
}

TEST_F(TouchRoom, TheChatButtonOpensTheChatAndSendsWhatItHolds) {
    kx_ChatRoom* chat = inCarol([] { return kx_ChatRoom::Instance(); });
    ASSERT_NE(chat, nullptr);
    fingers->Tap("Chat");
    frames(3);
    ASSERT_TRUE(chat->isChating());
    inCarol([&] { chat->chatInputField->setText("gg from the phone"); });
    fingers->Tap("Chat");
    frames(3);
    EXPECT_FALSE(chat->isChating());
    auto dansChatHasIt = [&] {
        engine::World::Scope scope(dan->world);
        const kx_ChatRoom* his = kx_ChatRoom::Instance();
        for (std::size_t i = 0; his && i < his->MessageCount(); ++i)
            if (his->Message(i).find("[ALL]") == 0 &&
                his->Message(i).find("Carol") != std::string::npos &&
                his->Message(i).find("gg from the phone") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(room_->StepUntil(dansChatHasIt, 2.0f));
}

TEST_F(TouchRoom, CarolKillsDanWithTheFireButtonAndARoundEndLeavesNothingHeld) {
    game::AimAt(*carol, dansChest());
    fingers->Tap("Aim");  // the narrower spread
    step(0.3f);
    fingers->Press("Fire");
    // Held through a reload if the magazine runs dry first.
    ASSERT_TRUE(room_->StepUntil([&] { return feedShows(*dan, "Carol", "Dan"); }, 8.0f));
    fingers->Release("Fire");
    step(0.5f);
    EXPECT_TRUE(feedShows(*carol, "Carol", "Dan"));
    EXPECT_GT(hitsOnDan(), 0);

    // The round ends while she holds the stick and fire.
    fingers->Stick({0, 1});
    fingers->Press("Fire");
    step(0.3f);
    ASSERT_TRUE(hud().FireDown);
    inCarol([] { kx_EventHandler::DispatchRoundEndEvent(); });
    frames();
    EXPECT_FALSE(hud().FireDown);
    EXPECT_FALSE(hud().isCanvasShown());
    // Back in the next round, her fingers still down.
    inCarol([&] { engine::DestroyImmediate(carol->player()); });
    room_->Spawn(*carol, Team::Team1, {10, 1, -15}, 0);
    inCarol([] { kx_EventHandler::CallOnMatchStart(); });
    step(0.5f);
    ASSERT_TRUE(hud().isCanvasShown());
    kx_Gun& rifle = gun();
    const Vector3 at = carol->player()->transform().position();
    const int rounds = rifle.bulletsLeft;
    step(1.0f);
    EXPECT_LT(Vector3::Distance(carol->player()->transform().position(), at), 0.05f)
        << "she stands still";
    EXPECT_EQ(rifle.bulletsLeft, rounds) << "and does not fire";
    fingers->Release("Fire");
    fingers->Stick({0, 0});
    step(0.5f);
    EXPECT_EQ(rifle.bulletsLeft, rounds) << "lifting the finger is no click";
}

// The thumbs a simulated touch player plays with: an autopilot's wishes on the HUD.
TEST_F(TouchRoom, TouchHandsPlayTheHudAsAnAutopilotAsks) {
    fingers.reset();  // the hands' own driver holds the fingers
    game::TouchHands hands(carol->world);
    engine::GameObject* own = carol->player();
    auto play = [&](const game::TouchIntent& intent, int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(hands.Frame(intent));
            frames();
        }
    };
    // A slow turn to the right is given at the look sensitivity: 0.5 degrees a frame for
    // two seconds turns her about 60 degrees, less the frames the thumb is up.
    const float yaw = yawOf(own);
    play({.turnDegrees = {0.5f, 0}}, 120);
    play({}, 20);
    const float turned = std::fmod(yawOf(own) - yaw + 360.0f, 360.0f);
    EXPECT_GT(turned, 50.0f) << "turned right by the degrees asked";
    EXPECT_LT(turned, 61.0f);

    const Vector3 start = own->transform().position();
    play({.move = {0, 3}}, 60);  // longer than the stick: full forward
    EXPECT_EQ(controller().State, PlayerState::Running);
    play({}, 30);
    EXPECT_GT(Vector3::Distance(own->transform().position(), start), 2.0f);
    EXPECT_EQ(controller().State, PlayerState::Idle);

    // Aim wanted on for many frames toggles it once; fire held for half a second.
    play({.fire = true, .aim = true}, 30);
    EXPECT_TRUE(hud().isAim);
    EXPECT_TRUE(hud().FireDown);
    play({.aim = true}, 5);
    EXPECT_TRUE(hud().isAim);
    EXPECT_FALSE(hud().FireDown);
    play({}, 5);
    EXPECT_FALSE(hud().isAim);

    // A reload asked six frames in a row taps every other frame, and no tap is left queued.
    play({.reload = true}, 6);
    play({}, 2);
    const std::string line = hands.Line("Carol");
    EXPECT_NE(line.find("reloads 3,"), std::string::npos) << line;
    play({.jump = true, .switchWeapon = 1}, 1);
    play({}, 60);
    EXPECT_EQ(game::GunManagerOf(*carol)->currentWeaponIndex, 1);
    const std::string after = hands.Line("Carol");
    EXPECT_NE(after.find("reloads 3, weapon switches 1, jumps 1,"), std::string::npos) << after;
    EXPECT_EQ(after.rfind("Carol (touch): stick 1.", 0), 0u) << after;

    // A hidden HUD lifts every thumb; the wish is taken up again once it shows.
    kx_RoomMenuHud* menu = inCarol([] { return kx_RoomMenuHud::Instance(); });
    inCarol([&] { menu->AutoTeam(false); });
    play({.move = {0, 1}, .fire = true}, 2);
    ASSERT_TRUE(hud().FireDown);
    inCarol([] { kx_RoomMenu::Instance()->TogglePause(); });
    frames();
    EXPECT_FALSE(hands.Frame({.fire = true}));
    frames(2);
    EXPECT_FALSE(hud().FireDown);
    inCarol([&] { menu->Resume(); });
    frames(2);
    const Vector3 resumed = own->transform().position();
    play({.move = {0, 1}, .fire = true}, 30);
    EXPECT_TRUE(hud().FireDown);
    EXPECT_GT(Vector3::Distance(own->transform().position(), resumed), 1.0f) << "the stick works";
    hands.Release();
    frames(2);
    EXPECT_FALSE(hud().FireDown);
}

class TouchGunRaceRoom : public TouchRoom {
  protected:
    TouchGunRaceRoom() : TouchRoom(GameMode::GR) {}
};

TEST_F(TouchGunRaceRoom, AutoFireTakesEveryoneForAnEnemy) {
    inCarol([] {
        kx_GameData::Instance()->AutoWeaponFire = true;
        kx_AutoWeaponFire::Instance()->setEnabled(true);
    });
    game::AimAt(*carol, dansChest());
    const int before = gun().bulletsLeft;
    step(1.3f);
    EXPECT_LT(gun().bulletsLeft, before) << "both in All, still enemies";
}

// The room's own bots: three a side fill the room of six, Carol's team mates among them.
class TouchBotRoom : public TouchRoom {
  protected:
    TouchBotRoom() : TouchRoom(GameMode::TDM, true) {}
    void SetUp() override {
        TouchRoom::SetUp();
        // Nobody dies here: the test watches Carol's trigger, not the score.
        for (game::SimClient* c : {carol, dan}) {
            engine::World::Scope scope(c->world);
            for (kx_GunInfo& gun : kx_GameData::Instance()->AllWeapons) gun.Damage = 0;
        }
    }
    // A live team-mate bot in Carol's World and where she aims at it.
    const KorvoPlayer* mateBot() {
        return inCarol([]() -> const KorvoPlayer* {
            for (const KorvoPlayer& a : kx_GameManager::Instance()->OthersActorsInScene)
                if (!a.isRealPlayer && a.isAlive && a.Team == Team::Team1 && a.AimPosition)
                    return &a;
            return nullptr;
        });
    }
};

TEST_F(TouchBotRoom, AutoFireNeverShootsATeamMateBotAndShootsDan) {
    ASSERT_TRUE(room_->StepUntil([&] { return mateBot() != nullptr; }, 10.0f));
    inCarol([] {
        kx_GameData::Instance()->AutoWeaponFire = true;
        kx_AutoWeaponFire::Instance()->setEnabled(true);
    });
    const int before = gun().bulletsLeft;
    int onTheBot = 0;
    for (int frame = 0; frame < 120; ++frame) {
        const KorvoPlayer* bot = mateBot();
        if (!bot) break;
        game::AimAt(*carol, bot->AimPosition->position());
        frames();
        const physics::Collider* hit =
            inCarol([] { return kx_AutoWeaponFire::Instance()->Ray.collider; });
        onTheBot += hit && &hit->gameObject().transform().root() == &bot->Actor->root();
    }
    EXPECT_GT(onTheBot, 30) << "her crosshair rested on the bot";
    EXPECT_EQ(gun().bulletsLeft, before) << "and she never fired";
    for (int frame = 0; frame < 80; ++frame) {
        game::AimAt(*carol, dansChest());
        frames();
    }
    EXPECT_LT(gun().bulletsLeft, before) << "over Dan for more than a second: fire";
}

}  // namespace
