// Animator records: authored transitions and cross-fades with the in-transition flag,
// play once or loop, rewind, speeds, state notices, events at clip times, stepping by the
// world; and the clip player of older content.
#include "platform/engine/animator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/engine/animation.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace {

using engine::Animator;

// Drives an Animator through the two-layer controller written here as JSON, then the simpler
// Animation clip player. Tests set parameters or call Play and CrossFade, then advance by chosen
// seconds, either with Update directly or through the world's step. They then read back the
// current and next state, the normalized time, the enter and exit notices, the events and the
// logged warnings. The expected values follow from the lengths, durations and exit times in this
// data, so changing a number here changes what the tests must expect.
const char* kController = R"({
  "parameters": [
    {"name": "show", "type": "Bool"}, {"name": "Hit", "type": "Trigger"},
    {"name": "Speed", "type": "Float", "default": 0.5}, {"name": "GunType", "type": "Int"},
    {"name": "ReloadSpeed", "type": "Float", "default": 1}],
  "layers": [
    {"name": "Base", "defaultState": "idle",
     "states": [
       {"name": "idle", "length": 1.0, "loop": true, "events": [{"time": 0.25, "function": "Step"}]},
       {"name": "show", "length": 0.5, "tag": "ui",
        "events": [{"time": 0, "function": "Begin"}, {"time": 0.3, "function": "Mid", "int": 7}]},
       {"name": "hide", "length": 0.4},
       {"name": "hit", "length": 0.2},
       {"name": "pose", "length": 0.5}],
     "transitions": [
       {"from": "Any", "to": "hit", "conditions": [{"parameter": "Hit", "mode": "If"}], "duration": 0},
       {"from": "idle", "to": "show", "conditions": [{"parameter": "show", "mode": "If"}], "duration": 0.1},
       {"from": "show", "to": "hide", "conditions": [{"parameter": "show", "mode": "IfNot"}], "duration": 0.1},
       {"from": "hide", "to": "idle", "hasExitTime": true, "exitTime": 1, "duration": 0},
       {"from": "hit", "to": "idle", "hasExitTime": true, "exitTime": 1, "duration": 0}]},
    {"name": "Upper", "weight": 0,
     "states": [{"name": "Empty", "length": 0},
                {"name": "Reload", "length": 2.0, "speedParameter": "ReloadSpeed"}]}]
})";

class AnimatorTest : public testing::Test {
  protected:
    // Parses the controller afresh for each test and puts it on a new animator, so no state
    // carries over between tests.
    AnimatorTest() : world(engine::WorldOptions::ForTest("animator")), scope(world) {
        auto controller = std::make_shared<engine::AnimatorController>(
            nlohmann::json::parse(kController).get<engine::AnimatorController>());
        anim = &engine::GameObject::Create(world, "Body").AddComponent<Animator>();
        // Each notice becomes sign, layer and state name: entering show on layer 0 gives "+0show",
        // leaving idle gives "-0idle".
        anim->addStateListener([this](const engine::AnimatorStateNotice& n) {
            notices.push_back(std::string(n.entered ? "+" : "-") + std::to_string(n.layer) +
                              n.state.name);
        });
        anim->setController(controller);
        // Drops anything reported while the controller was being set, so tests see only their own
        // changes.
        notices.clear();
    }
    std::string current(int layer = 0) { return anim->GetCurrentAnimatorStateInfo(layer).name; }

    engine::World world;
    // Declared after world because it is built from it, and so it is also destroyed before it.
    engine::World::Scope scope;
    Animator* anim;
    std::vector<std::string> notices;
};

TEST_F(AnimatorTest, AuthoredTransitionsBlendAndReportEnterAndExit) {
    EXPECT_EQ("idle", current());
    // The Upper layer names no default state and starts in its first one.
    EXPECT_EQ("Empty", current(1));
    EXPECT_FLOAT_EQ(0.5f, anim->GetFloat("Speed"));
    anim->SetBool("show", true);
    // Half of the 0.1 s blend: idle is still the current state and show is only the next one.
    anim->Update(0.05f);
    EXPECT_TRUE(anim->IsInTransition(0));
    EXPECT_EQ("idle", current());
    EXPECT_EQ("show", anim->GetNextAnimatorStateInfo(0).name);
    // The new state is reported entered when the blend starts; the old one is reported left only
    // when the blend ends, hence the order in the later check.
    EXPECT_EQ((std::vector<std::string>{"+0show"}), notices);
    anim->Update(0.1f);
    EXPECT_FALSE(anim->IsInTransition(0));
    EXPECT_EQ("show", current());
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsTag("ui"));
    // A state also answers to its name with the layer in front.
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Base.show"));
    EXPECT_EQ((std::vector<std::string>{"+0show", "-0idle"}), notices);

    // Clearing the flag hides; hide plays once and returns to idle through its exit time.
    anim->SetBool("show", false);
    // This short step starts the blend to hide, and the next one covers its 0.1 s.
    anim->Update(0.01f);
    anim->Update(0.1f);
    EXPECT_EQ("hide", current());  // it has played during the blend: 0.1 of 0.4 s
    EXPECT_FLOAT_EQ(0.4f, anim->GetCurrentAnimatorStateInfo(0).length);
    // At most 0.01 + 0.1 + 0.28 = 0.39 s have passed since the flag was cleared, short of hide's
    // 0.4 s. The 0.03 s after it carries hide past its exit time of 1, a full play.
    anim->Update(0.28f);
    EXPECT_EQ("hide", current());
    anim->Update(0.03f);
    EXPECT_EQ("idle", current());
}

TEST_F(AnimatorTest, TriggersFireAnyStateTransitionsOnce) {
    anim->SetTrigger("Hit");
    // A pending trigger reads as true through GetBool until a transition uses it up.
    EXPECT_TRUE(anim->GetBool("Hit"));
    // The transition from Any has duration 0, so hit is current within the same update, with no
    // blend.
    anim->Update(0.01f);
    EXPECT_EQ("hit", current());
    EXPECT_FALSE(anim->GetBool("Hit"));  // consumed
    anim->Update(0.1f);
    EXPECT_EQ("hit", current());  // not re-entered from itself
    // Takes hit past its 0.2 s length, and its exit time leads back to idle.
    anim->Update(0.15f);
    EXPECT_EQ("idle", current());
    anim->SetTrigger("Hit");
    // Reset before any Update sees it, so the trigger never fires.
    anim->ResetTrigger("Hit");
    anim->Update(0.01f);
    EXPECT_EQ("idle", current());
}

TEST_F(AnimatorTest, PlayOnceLoopRewindAndSpeeds) {
    anim->Play("pose");
    // 0.25 s of a 0.5 s state is a normalized time of 0.5.
    anim->Update(0.25f);
    EXPECT_FLOAT_EQ(0.5f, anim->GetCurrentAnimatorStateInfo(0).normalizedTime);
    // Now 0.75 s of 0.5 s: the normalized time goes on past 1 and is not clamped, even for a state
    // that does not loop.
    anim->Update(0.5f);
    EXPECT_FLOAT_EQ(1.5f,
                    anim->GetCurrentAnimatorStateInfo(0).normalizedTime);  // played once, stays
    EXPECT_FALSE(anim->GetCurrentAnimatorStateInfo(0).loop);
    notices.clear();
    anim->Play("pose");  // already current: nothing
    EXPECT_TRUE(notices.empty());
    // An explicit start time restarts even the current state, which is then reported as left and
    // entered again.
    anim->Play("pose", 0, 0.0f);  // rewind
    EXPECT_EQ((std::vector<std::string>{"-0pose", "+0pose"}), notices);
    EXPECT_FLOAT_EQ(0.0f, anim->GetCurrentAnimatorStateInfo(0).normalizedTime);

    anim->speed = 2.0f;
    // 0.1 s at speed 2 is 0.2 s of a 0.5 s state, so 0.4.
    anim->Update(0.1f);
    EXPECT_FLOAT_EQ(0.4f, anim->GetCurrentAnimatorStateInfo(0).normalizedTime);
    anim->speed = 1.0f;

    // A speed parameter scales its state; other layers run on their own.
    anim->Play("Reload", 1);
    anim->SetFloat("ReloadSpeed", 4.0f);
    // 0.25 s at speed 4 is 1 s of the 2 s state, so 0.5. The length still reads 2, since the
    // multiplier is reported separately.
    anim->Update(0.25f);
    EXPECT_FLOAT_EQ(0.5f, anim->GetCurrentAnimatorStateInfo(1).normalizedTime);
    EXPECT_FLOAT_EQ(2.0f, anim->GetCurrentAnimatorStateInfo(1).length);
    EXPECT_FLOAT_EQ(4.0f, anim->GetCurrentAnimatorStateInfo(1).speedMultiplier);
    EXPECT_EQ(1, anim->GetLayerIndex("Upper"));
    // Weight 0 did not keep the layer from advancing above.
    EXPECT_EQ(0.0f, anim->GetLayerWeight(1));
}

TEST_F(AnimatorTest, CrossFadesKeepTheInTransitionFlagForTheirDuration) {
    // The duration is in seconds here, unlike CrossFade below.
    anim->CrossFadeInFixedTime("hide", 0.2f);
    for (int i = 0; i < 3; ++i) {
        anim->Update(0.05f);
        EXPECT_TRUE(anim->IsInTransition(0)) << i;
    }
    // The total is now 0.21 s, just past the 0.2 s fade. Hide has been playing since the fade
    // began, so its normalized time is 0.21 / 0.4.
    anim->Update(0.06f);
    EXPECT_FALSE(anim->IsInTransition(0));
    EXPECT_EQ("hide", current());
    EXPECT_NEAR(0.21f / 0.4f, anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 1e-4f);

    // Normalized duration: a fraction of the current state's length (hide: 0.4 s).
    anim->CrossFade("show", 0.5f);
    anim->Update(0.19f);
    EXPECT_TRUE(anim->IsInTransition(0));
    // If this call restarted the fade, it would need another 0.2 s and the 0.02 s step below could
    // not finish it.
    anim->CrossFade("show", 0.5f);  // already heading there: no restart
    anim->Update(0.02f);
    EXPECT_FALSE(anim->IsInTransition(0));
    EXPECT_EQ("show", current());

    // Play during a blend abandons it.
    anim->CrossFade("idle", 1.0f);
    anim->Play("hit");
    EXPECT_FALSE(anim->IsInTransition(0));
    EXPECT_EQ("hit", current());
}

TEST_F(AnimatorTest, EventsFireAtAuthoredClipTimes) {
    std::vector<std::string> calls;
    anim->addEventHandler("Begin",
                          [&](const engine::AnimationEvent&) { calls.push_back("Begin"); });
    anim->addEventHandler("Mid", [&](const engine::AnimationEvent& e) {
        calls.push_back("Mid" + std::to_string(e.intParameter));
    });
    anim->addEventHandler("Step", [&](const engine::AnimationEvent&) { calls.push_back("Step"); });
    // Handlers are found by the function name in the event data, so they must be added before the
    // updates that reach the event times.
    anim->Update(0.3f);  // idle loops with a step at 0.25
    anim->Update(1.0f);  // and again at 1.25
    EXPECT_EQ((std::vector<std::string>{"Step", "Step"}), calls);
    calls.clear();
    anim->Play("show");
    // An event at time 0 is not skipped: it has fired once by the end of the first update after
    // Play.
    anim->Update(0.2f);
    EXPECT_EQ((std::vector<std::string>{"Begin"}), calls);
    // Moves from 0.2 s to 0.4 s, across the event at 0.3 s, which carries the integer 7.
    anim->Update(0.2f);
    anim->Update(0.5f);  // past the end of a state played once: nothing more
    EXPECT_EQ((std::vector<std::string>{"Begin", "Mid7"}), calls);
    EXPECT_EQ(0u, world.log().count(engine::LogLevel::Warning));
    // An event nobody handles is reported once.
    auto& other = engine::GameObject::Create(world, "Other").AddComponent<Animator>();
    other.setController(anim->runtimeAnimatorController());
    // Three seconds of the looping idle pass Step at 0.25, 1.25 and 2.25 s, yet only one warning
    // is logged.
    other.Update(3.0f);
    EXPECT_EQ(1u, world.log().count(engine::LogLevel::Warning));
    EXPECT_TRUE(world.log().contains("AnimationEvent 'Step' on 'Other' has no receiver"));
}

TEST_F(AnimatorTest, MistakesAreLoggedOnceAndChangeNothing) {
    anim->SetFloat("Nope", 1.0f);
    anim->SetFloat("Nope", 2.0f);
    anim->SetInteger("show", 3);  // a bool
    anim->Play("Dance");
    // One for both writes to Nope, one for the wrong type and one for the unknown state.
    EXPECT_EQ(3u, world.log().count(engine::LogLevel::Warning));
    EXPECT_TRUE(world.log().contains("parameter 'Nope' does not exist"));
    EXPECT_TRUE(world.log().contains("state 'Dance' could not be found"));
    EXPECT_EQ("idle", current());
    // The controller has just two layers, yet asking for layer 5 still returns a state info.
    EXPECT_EQ("", anim->GetCurrentAnimatorStateInfo(5).name);
    // Parameters can be set by hash and read by name; both reach the same value.
    anim->SetInteger(Animator::StringToHash("GunType"), 4);
    EXPECT_EQ(4, anim->GetInteger("GunType"));
}

TEST_F(AnimatorTest, TheWorldStepsEnabledAnimatorsOnTheirClock) {
    // Reload lasts 2 s and its layer has no transitions, so its normalized time shows exactly how
    // much time the animator was given: 0.1 s is 0.05.
    anim->Play("Reload", 1);
    world.step(0.1f);
    EXPECT_NEAR(0.05f, anim->GetCurrentAnimatorStateInfo(1).normalizedTime, 1e-5f);
    // At time scale 0 the default mode stands still; the unscaled mode chosen below advances again
    // by the full step.
    world.time().timeScale = 0.0f;
    world.step(0.1f);
    EXPECT_NEAR(0.05f, anim->GetCurrentAnimatorStateInfo(1).normalizedTime, 1e-5f);
    anim->updateMode = engine::AnimatorUpdateMode::UnscaledTime;
    world.step(0.1f);
    EXPECT_NEAR(0.10f, anim->GetCurrentAnimatorStateInfo(1).normalizedTime, 1e-5f);
    // Disabling holds the place reached rather than rewinding it.
    anim->setEnabled(false);
    world.step(0.1f);
    EXPECT_NEAR(0.10f, anim->GetCurrentAnimatorStateInfo(1).normalizedTime, 1e-5f);
    engine::Destroy(anim->gameObject());
    world.step(0.1f);
    world.step(0.1f);  // the destroyed animator is dropped, not stepped
}

TEST(AnimatorController, LoadsOncePerWorldFromResourcesAndRejectsBadData) {
    auto options = engine::WorldOptions::ForTest("controller");
    // Set before the world is built, because the world takes its options at construction.
    options.assetsDir = options.dataDir / "assets";
    std::filesystem::create_directories(options.assetsDir / "anim");
    std::ofstream(options.assetsDir / "anim" / "body.json") << kController;
    // The transition leads to state b, but the only state defined is a.
    std::ofstream(options.assetsDir / "anim" / "bad.json")
        << R"({"layers": [{"states": [{"name": "a"}], "transitions": [{"to": "b"}]}]})";
    engine::World world(options);
    engine::World::Scope s(world);
    auto a = engine::AnimatorController::Load("anim/body");
    // Compares the pointers: the second load returns the same controller, not an equal copy.
    EXPECT_EQ(a, engine::AnimatorController::Load("anim/body"));
    // The data has no name of its own at the top level; the resource path serves as the name.
    EXPECT_EQ("anim/body", a->name);
    EXPECT_EQ(2u, a->layers.size());
    EXPECT_THROW(engine::AnimatorController::Load("anim/bad"), std::exception);
}

}  // namespace

namespace {

TEST(Animation, ClipsPlayOnceLoopCrossFadeAndRewind) {
    engine::World world(engine::WorldOptions::ForTest("animation"));
    engine::World::Scope s(world);
    auto& anim = engine::GameObject::Create(world, "Weapon").AddComponent<engine::Animation>();
    anim.AddClip("TakeOut", 0.5f);
    anim.AddClip("Insert", 0.4f, engine::WrapMode::Loop);
    anim.AddClip("Idle", 1.0f, engine::WrapMode::ClampForever);
    EXPECT_FALSE(anim.Play("Nope"));
    EXPECT_TRUE(world.log().contains("clip 'Nope' could not be found"));

    ASSERT_TRUE(anim.Play("TakeOut"));
    anim["TakeOut"]->speed = 2.0f;
    // 0.2 s at speed 2 is 0.4 s of 0.5 s, so 0.8. The next step brings it to 0.6 s, past the end.
    world.step(0.2f);
    EXPECT_TRUE(anim.IsPlaying("TakeOut"));
    EXPECT_NEAR(0.8f, anim["TakeOut"]->normalizedTime(), 1e-5f);
    world.step(0.1f);
    EXPECT_FALSE(anim.isPlaying());  // played once: stopped and rewound
    EXPECT_EQ(0.0f, anim["TakeOut"]->time);

    anim.Play("Insert");
    world.stepFor(1.0f);
    EXPECT_TRUE(anim.IsPlaying("Insert"));
    anim.CrossFade("Idle", 0.2f);
    // Halfway through the 0.2 s fade the new clip has weight 0.5 and the old one still plays; it
    // stops once the fade is complete.
    world.step(0.1f);
    EXPECT_TRUE(anim.IsPlaying("Insert"));
    EXPECT_NEAR(0.5f, anim["Idle"]->weight, 1e-5f);
    world.step(0.1f);
    EXPECT_FALSE(anim.IsPlaying("Insert"));
    EXPECT_EQ(1.0f, anim["Idle"]->weight);
    // Far beyond Idle's 1 s length: ClampForever keeps it playing with its normalized time held at
    // 1, where an Animator state would count on past 1.
    world.stepFor(3.0f);
    EXPECT_TRUE(anim.IsPlaying("Idle"));  // clamped forever
    EXPECT_EQ(1.0f, anim["Idle"]->normalizedTime());
    anim.Rewind("Idle");
    EXPECT_EQ(0.0f, anim["Idle"]->time);
    anim.Stop();
    EXPECT_FALSE(anim.isPlaying());
}

}  // namespace
