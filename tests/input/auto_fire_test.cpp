// The auto-fire assistant on the simulated clock: what the crosshair rests on, how far, with
// which weapon and in which kind of mode decides whether it charges, fires or lets go; the
// 1 s charge and the 0.22 s grace after firing.
#include <gtest/gtest.h>

#include "core/kx_event_handler.h"
#include "input/kx_auto_weapon_fire.h"
#include "platform/engine/camera.h"
#include "platform/physics/collider.h"
#include "touch_fixture.h"

namespace {

using engine::Vector3;

enum class Target { EnemyPlayer, MatePlayer, EnemyBot, MateBot, OwnBody, Trigger, Wall };
enum class Outcome { Fires, Never };

// Used both to name the placed objects and to describe a case in failure messages.
const char* nameOf(Target t) {
    switch (t) {
        case Target::EnemyPlayer:
            return "enemy player";
        case Target::MatePlayer:
            return "team mate";
        case Target::EnemyBot:
            return "enemy bot";
        case Target::MateBot:
            return "team-mate bot";
        case Target::OwnBody:
            return "own body";
        case Target::Trigger:
            return "trigger";
        case Target::Wall:
            return "wall";
    }
    return "";
}

// The local player's camera at (0, 1.6, 0) looking along +z, its own arm's hit box just in
// front of it, and one thing at a time on the line of sight.
class AutoFire : public touch_test::TouchWorld {
  protected:
    AutoFire() {
        // Has to be set before the assistant is added below: one that is added while the setting
        // is off ends up disabled, as the last test shows.
        kx_GameData::Instance()->AutoWeaponFire = true;
        engine::GameObject& player = engine::GameObject::Create("Carol");
        auto& cameraObject = engine::GameObject::Create("PlayerCamera");
        // The camera hangs at eye height, 1.6 m, and the hit boxes are placed at the same height,
        // so the line of sight runs through their centres.
        cameraObject.transform().setParent(&player.transform(), false);
        cameraObject.transform().setLocalPosition({0, 1.6f, 0});
        game->camera = &cameraObject.AddComponent<engine::Camera>();
        // Carries the same tag as an enemy's hit box and sits closer than any placed target, so
        // the tag alone cannot tell it apart; the list of own colliders below does.
        arm = hitBox(player, "Arm", "BodyPart", {0, 1.6f, 0.4f}, {0.3f, 0.3f, 0.3f});
        // Kept inactive so that it does not block the view in the other cases; place() turns it on
        // for OwnBody.
        arm->gameObject().SetActive(false);
        game->own.push_back(arm);
        bar = &element("AutoFireBar", {0, 100}, {200, 20}).gameObject();
        fill = &engine::ui::CreateWidget<engine::ui::Image>(*bar, "Fill");
        assistant = &canvas().AddComponent<kx_AutoWeaponFire>();
        assistant->BarUI = bar;
        assistant->BarImage = fill;
        // Sent after the camera and the assistant exist, so that the assistant is there to hear it
        // and the camera is there to be found.
        kx_EventHandler::DispatchPlayerLocalSpawnEvent();
        equip("Assault Rifle");
        step();
    }

    physics::BoxCollider* hitBox(engine::GameObject& root, const char* name, const char* tag,
                                 Vector3 at, Vector3 size) {
        engine::GameObject& go = engine::GameObject::Create(name);
        go.transform().setParent(&root.transform(), false);
        go.transform().setLocalPosition(at);
        go.setTag(tag);
        auto& box = go.AddComponent<physics::BoxCollider>();
        box.setSize(size);
        return &box;
    }
    // Puts one thing on the line of sight, `distance` metres ahead (the rest goes away).
    void place(Target t, float distance) {
        clear();
        if (t == Target::OwnBody) {
            // Returns before the distance is used: the arm stays 0.4 m in front of the camera
            // whatever the case says.
            arm->gameObject().SetActive(true);
            return;
        }
        engine::GameObject& root = engine::GameObject::Create(nameOf(t));
        // The distance is measured to the root, in whose middle the chest box sits. With a depth
        // of 0.4 m its front face is 0.2 m nearer, so a target at 49 m is met at 48.8 m.
        root.transform().setPosition({0, 0, distance});
        placed = &root;
        switch (t) {
            case Target::EnemyPlayer:
            case Target::MatePlayer:
                hitBox(root, "Chest", "BodyPart", {0, 1.6f, 0}, {0.6f, 0.6f, 0.4f});
                game->teams[&root] = t == Target::MatePlayer ? Team::Team1 : Team::Team2;
                break;
            case Target::EnemyBot:
            case Target::MateBot:
                hitBox(root, "Body", "AI", {0, 1.6f, 0}, {0.6f, 1.0f, 0.4f});
                game->teams[&root] = t == Target::MateBot ? Team::Team1 : Team::Team2;
                break;
            case Target::Trigger: {
                // Lies 1 m in front of the enemy. With the root at 20 m the volume spans 18.75 to
                // 19.25 m, so the line of sight crosses it first and has to go on through it to
                // reach the chest.
                auto* zone = hitBox(root, "Pickup", "Pickup", {0, 1.6f, -1.0f}, {2, 2, 0.5f});
                zone->setTrigger(true);
                // An enemy stands behind the pickup's volume.
                hitBox(root, "Chest", "BodyPart", {0, 1.6f, 0}, {0.6f, 0.6f, 0.4f});
                game->teams[&root] = Team::Team2;
                break;
            }
            case Target::Wall:
                hitBox(root, "Bricks", "Concrete", {0, 1.6f, 0}, {4, 4, 0.5f});
                break;
            case Target::OwnBody:
                break;
        }
        step();
    }
    void clear() {
        arm->gameObject().SetActive(false);
        // Destroyed at once and not at the end of the frame, so that the old target never stands
        // on the line of sight together with the new one.
        if (placed) engine::DestroyImmediate(placed);
        placed = nullptr;
    }
    void equip(const char* weapon) {
        kx_EventHandler::ChangeWeaponEvent(kx_GameData::Instance()->GetWeaponID(weapon));
    }
    // Asks once per frame for `seconds`, as the gun does; the frames it said fire.
    int ask(float seconds) {
        int fired = 0;
        // Adding 0.5 rounds to the nearest frame. A product such as 0.3 * 60 may land just below
        // 18 in floating point, and plain truncation would then lose a frame.
        const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
        for (int i = 0; i < frames; ++i) {
            step();
            fired += assistant->Fire() ? 1 : 0;
        }
        return fired;
    }
    // Frames asked until the first that said fire (charging shown meanwhile); -1: none.
    int framesUntilFire(float maxSeconds) {
        const int frames = static_cast<int>(maxSeconds * 60.0f + 0.5f);
        // Counts from 1, so a result of 60 means that the sixtieth question was the first answered
        // with fire, one second in at 60 frames per second.
        for (int i = 1; i <= frames; ++i) {
            step();
            if (assistant->Fire()) return i;
            EXPECT_TRUE(barShown()) << "charging, frame " << i;
        }
        return -1;
    }
    bool barShown() const { return bar->activeSelf(); }

    physics::BoxCollider* arm = nullptr;
    engine::GameObject* bar = nullptr;
    engine::ui::Image* fill = nullptr;
    kx_AutoWeaponFire* assistant = nullptr;
    // Null when nothing but possibly the arm is in view. clear() destroys the object and resets
    // this, so that it is not destroyed twice.
    engine::GameObject* placed = nullptr;
};

TEST_F(AutoFire, WeaponDistanceTargetAndModeDecide) {
    struct Case {
        const char* weapon;
        float distance;
        Target target;
        bool oneTeam;
        // The far and near distances of a weapon lie on both sides of its reach: 49 and 55 m for
        // the rifle, 145 and 155 m for the sniper, 2.5 and 4 m for the knife. With one team a team
        // mate becomes a target, but the own body does not.
        Outcome outcome;
    } cases[] = {
        {"Assault Rifle", 20, Target::EnemyPlayer, false, Outcome::Fires},
        {"Assault Rifle", 20, Target::MatePlayer, false, Outcome::Never},
        {"Assault Rifle", 20, Target::EnemyBot, false, Outcome::Fires},
        {"Assault Rifle", 20, Target::MateBot, false, Outcome::Never},
        {"Assault Rifle", 20, Target::MatePlayer, true, Outcome::Fires},
        {"Assault Rifle", 20, Target::MateBot, true, Outcome::Fires},
        {"Assault Rifle", 20, Target::OwnBody, true, Outcome::Never},
        {"Assault Rifle", 20, Target::Trigger, false, Outcome::Fires},
        {"Assault Rifle", 20, Target::Wall, false, Outcome::Never},
        {"Assault Rifle", 49, Target::EnemyPlayer, false, Outcome::Fires},
        {"Assault Rifle", 55, Target::EnemyPlayer, false, Outcome::Never},
        {"Bolt Sniper", 145, Target::EnemyPlayer, false, Outcome::Fires},
        {"Bolt Sniper", 155, Target::EnemyPlayer, false, Outcome::Never},
        {"Combat Knife", 2.5f, Target::EnemyPlayer, false, Outcome::Fires},
        {"Combat Knife", 4, Target::EnemyPlayer, false, Outcome::Never},
        {"Frag Grenade", 5, Target::EnemyPlayer, true, Outcome::Never},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.weapon) + " at " + std::to_string(c.distance) +
                                 " m, " + nameOf(c.target) + (c.oneTeam ? ", one team" : "");
        game->oneTeam = c.oneTeam;
        equip(c.weapon);
        place(c.target, c.distance);
        if (c.outcome == Outcome::Fires) {
            const int first = framesUntilFire(1.5f);
            EXPECT_GE(first, 60) << what << ": a second of charge";
            // Two frames of slack over the 60 of a full second, for rounding when the frame times
            // are summed.
            EXPECT_LE(first, 62) << what;
            EXPECT_EQ(fill->fillAmount(), 1.0f) << what;
            // Half a second is 30 frames, so a count of 30 means no gap and no second charge
            // between shots.
            EXPECT_EQ(ask(0.5f), 30) << what << ": every frame once charged";
            EXPECT_FALSE(barShown()) << what;
        } else {
            // Two seconds are twice the charge time, so a charge that built up at all would have
            // led to fire.
            EXPECT_EQ(ask(2.0f), 0) << what;
            EXPECT_FALSE(barShown()) << what;
            EXPECT_EQ(assistant->waitTime, 0.0f) << what;
        }
        // Looking away for good lets go of the charge.
        place(Target::Wall, 10);
        // Half a second outlasts the 0.22 s grace, so the next case starts from an empty charge
        // even when this one fired.
        ask(0.5f);
        EXPECT_EQ(assistant->waitTime, 0.0f) << what;
        EXPECT_FALSE(assistant->HitSome) << what;
    }
}

TEST_F(AutoFire, ATeamMateKeepsTheChargeAndAGlanceAwayAfterFiringIsForgiven) {
    place(Target::EnemyPlayer, 20);
    ask(0.5f);
    const float charged = assistant->waitTime;
    EXPECT_NEAR(charged, 0.5f, 0.02f);
    place(Target::MatePlayer, 20);
    EXPECT_EQ(ask(1.0f), 0);
    // Compared exactly: over a team mate the charge neither grows nor drains during the 60 frames.
    EXPECT_EQ(assistant->waitTime, charged) << "kept over a team mate";
    place(Target::EnemyPlayer, 20);
    const int first = framesUntilFire(1.0f);
    // About 30 of the 60 frames were charged before the team mate stepped in, so about 30 remain.
    // Had the charge been lost, it would take 60.
    EXPECT_GE(first, 30) << "the rest of the second, then fire";
    EXPECT_LE(first, 33);
    // Off the enemy for 0.2 s: within the grace, the charge stays full.
    place(Target::Wall, 20);
    // place() itself steps one frame and this adds twelve, so the crosshair is off the enemy for
    // 13 frames, about 0.217 s, just inside the 0.22 s grace.
    ask(0.2f);
    EXPECT_TRUE(assistant->HitSome);
    // Still exactly full, so the charge stops at WaitToFireTime while firing and does not drain
    // during the grace.
    EXPECT_EQ(assistant->waitTime, assistant->WaitToFireTime);
    place(Target::EnemyPlayer, 20);
    EXPECT_EQ(ask(0.1f), 6) << "fires again at once";
    // Off for 0.3 s: past the grace, the charge starts over.
    place(Target::Wall, 20);
    ask(0.3f);
    EXPECT_FALSE(assistant->HitSome);
    EXPECT_EQ(assistant->waitTime, 0.0f);
    EXPECT_EQ(fill->fillAmount(), 0.0f);
    place(Target::EnemyPlayer, 20);
    // Thirty frames are half of a new charge. Any shot here would mean that part of the old one
    // had survived.
    EXPECT_EQ(ask(0.5f), 0);
}

TEST_F(AutoFire, DeathLetsGoAndTheSettingOffSwitchesItOff) {
    place(Target::EnemyPlayer, 20);
    ask(0.5f);
    // No step follows before the checks, so the event itself must clear the charge and hide the
    // bar.
    kx_EventHandler::DispatchPlayerLocalDeathEvent();
    EXPECT_EQ(assistant->waitTime, 0.0f);
    EXPECT_FALSE(barShown());
    // Without a camera (no local player) it never fires.
    game->camera = nullptr;
    kx_EventHandler::DispatchPlayerLocalSpawnEvent();
    // The enemy still stands at 20 m and a spawn was announced again, so the missing camera is
    // what keeps it from firing.
    EXPECT_EQ(ask(2.0f), 0);

    kx_GameData::Instance()->AutoWeaponFire = false;
    // A second assistant is needed because the first was added while the setting was still on.
    auto& off = canvas().AddComponent<kx_AutoWeaponFire>();
    step();
    EXPECT_FALSE(off.isEnabled());
}

}  // namespace
