// The brain's decisions as tables: what the target step and the cover step do for a state,
// a distance and the flags (state, speed, fire reason, destination), the cover switches and
// the charge, crouching, the better target, and the sight line.
#include <gtest/gtest.h>

#include <optional>

#include "bots/kx_ai_cover_point.h"
#include "bots/kx_ai_shooter_weapon.h"
#include "match/kx_game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/collider.h"
#include "tests/bots/bot_fixture.h"

namespace bots_test {
namespace {

using namespace Korvo::Runtime::AI;

// Puts a bot into a chosen state, calls one decision method directly and checks what it left
// behind: state, speed, fire reason, destination or target. The table tests share run(), which
// gives each row a bot, target and cover of its own and clears them away afterwards; the others
// arrange their scene by hand. Fields such as AgentState, Target and CoverTime are written
// straight into the brain, so a test must set whatever the called method reads.
enum class Dest { None, Target, Cover };

// An empty fire means that the step asked for no shot. Dest::None covers both a bot without a path
// and one whose path ends near neither target nor cover.
struct Outcome {
    AIAgentState state;
    float speed;
    std::optional<FireReason> fire;
    Dest dest;
    bool hasTarget;
};

class Brain : public BotWorld {
  protected:
    // Runs `step` on a fresh bot at the origin (facing +z) with its target `distance` ahead.
    template <class Step>
    Outcome run(AIAgentBehave behave, AIAgentState state, float distance, bool withCover, Step step,
                bool inFront = false) {
        kx_AIShooterAgent& b = bot(Team::Team1, {0, 0, 0});
        b.behaviorSettings.agentBehave = behave;
        b.AgentState = state;
        b.playerInFront = inFront;
        // Level with the bot as it stands on the mesh, so distances are exact.
        engine::Transform& t =
            target(b.transform().position() + engine::Vector3{0, 0, distance}, 500 + runs_);
        // The cover is placed after the bot's first step, about 7.2 m from it and ahead to its
        // right.
        kx_AICoverPoint* c = withCover ? &cover({4, 0, 6}) : nullptr;
        b.Target = &t;
        kx_AIShooterWeapon& w = *b.AIWeapon;
        // The weapon's last reason alone cannot tell a new shot from an old one, so the request
        // counter decides whether it is read.
        const int before = w.fireRequests;
        step(b);
        Outcome o;
        o.state = b.AgentState;
        o.speed = b.Agent->speed();
        if (w.fireRequests != before) o.fire = w.lastReason;
        o.dest = Dest::None;
        if (b.Agent->hasPath()) {
            const engine::Vector3 d = b.Agent->destination();
            // Destinations are compared within 1 m rather than exactly, which leaves room for a
            // point moved onto the mesh or beside the cover.
            if ((d - t.position()).magnitude() < 1.0f)
                o.dest = Dest::Target;
            else if (c && (d - c->transform().position()).magnitude() < 1.0f)
                o.dest = Dest::Cover;
        }
        o.hasTarget = static_cast<bool>(b.Target);
        // Everything is read into the outcome before this point. The step after the Destroy calls
        // lets the objects go, so a row without covers does not find one left by the row before.
        engine::Destroy(&b.gameObject());
        engine::Destroy(&t.gameObject());
        if (c) engine::Destroy(&c->gameObject());
        world().step();
        ++runs_;
        return o;
    }
    // Added to 500 to give each run's target its own view ID: 500, 501 and so on.
    int runs_ = 0;
};

struct StepCase {
    const char* what;
    AIAgentBehave behave;
    AIAgentState state;
    float distance;
    bool covers;
    AIAgentState wantState;
    float wantSpeed;
    std::optional<FireReason> wantFire;
    Dest wantDest;
    // False only in the row where a looking bot at 50 m drops its target.
    bool keepsTarget = true;
};

TEST_F(Brain, TargetStepByStateAndDistance) {
    using S = AIAgentState;
    const AIAgentBehave A = AIAgentBehave::Agressive, P = AIAgentBehave::Protective;
    // Rows sit on or beside the limits. At 11 m a covering bot fires as Forced, at 15 m as OnMove;
    // at 50 m a follower walks on while a looking bot lets go. At 25 m the same cover is taken by
    // the protective bot and ignored by the aggressive one. The wanted speed is 2 in the Covering
    // rows, 8 for the run and 4 elsewhere.
    const StepCase cases[] = {
        {"exactly at close range a follower follows", A, S::Following, 10, true, S::Following, 4,
         FireReason::Normal, Dest::Target},
        {"exactly at the limit a follower walks on to the target", A, S::Following, 50, true,
         S::Following, 4, std::nullopt, Dest::Target},
        {"at the limit a bot that is not pursuing lets the target go", A, S::Looking, 50, true,
         S::Looking, 4, std::nullopt, Dest::None, false},
        {"an aggressive follower at 15 m takes the close cover and fires on the move", A,
         S::Following, 15, true, S::Covering, 2, FireReason::OnMove, Dest::Cover},
        {"covered under 12 m it fires at once", A, S::Following, 11, true, S::Covering, 2,
         FireReason::Forced, Dest::Cover},
        {"an aggressive bot 25 m away never covers: it follows", A, S::Following, 25, true,
         S::Following, 4, FireReason::Normal, Dest::Target},
        {"a protective bot 25 m away covers", P, S::Following, 25, true, S::Covering, 2,
         FireReason::OnMove, Dest::Cover},
        {"without covers a protective bot hunts its target itself", P, S::Following, 25, false,
         S::Searching, 4, FireReason::Normal, Dest::Target},
        {"a bot that looks confronts and runs at a far target", A, S::Looking, 30, true, S::Looking,
         8, FireReason::Normal, Dest::None},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run(c.behave, c.state, c.distance, c.covers,
                              [](kx_AIShooterAgent& b) { b.TargetStep(); });
        EXPECT_EQ(o.state, c.wantState);
        EXPECT_FLOAT_EQ(o.speed, c.wantSpeed);
        EXPECT_EQ(o.fire, c.wantFire);
        EXPECT_EQ(o.dest, c.wantDest);
        EXPECT_EQ(o.hasTarget, c.keepsTarget);
    }
    EXPECT_TRUE(
        logged("There is no Cover Points for bots in this scene, bots behave will be limited."));
}

TEST_F(Brain, CoverStepByDistanceAndFlags) {
    using S = AIAgentState;
    const AIAgentBehave A = AIAgentBehave::Agressive, P = AIAgentBehave::Protective;
    struct Case {
        const char* what;
        AIAgentBehave behave;
        float distance;
        bool inFront;
        float coveredFor;  // seconds since the cover was taken
        bool forceCoverFire;
        S wantState;
        std::optional<FireReason> wantFire;
        Dest wantDest;
    };
    // Some rows differ in one thing only. The first two change the behaviour at 20 m with the
    // target in front; the fourth and the last change the forced-fire flag at 30 m, which turns
    // OnMove into Forced. The times of 8 s and 11 s lie just past the limits that the row texts
    // speak of.
    const Case cases[] = {
        {"an aggressive bot with its target in front leaves cover to follow", A, 20, true, 1, false,
         S::Following, FireReason::Normal, Dest::Target},
        {"any other bot stays and looks for the close cover", P, 20, true, 1, false, S::Covering,
         FireReason::Normal, Dest::Cover},
        {"past the limit after 7 s in cover it searches", A, 60, false, 8, false, S::Searching,
         FireReason::OnMove, Dest::None},
        {"hit while covered it fires back at once", A, 30, false, 1, true, S::Covering,
         FireReason::Forced, Dest::None},
        {"after the longest cover time it switches cover", P, 30, false, 11, false, S::Covering,
         FireReason::OnMove, Dest::Cover},
        {"otherwise it fires on the move from cover", A, 30, false, 1, false, S::Covering,
         FireReason::OnMove, Dest::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run(
            c.behave, S::Covering, c.distance, true,
            [&](kx_AIShooterAgent& b) {
                // CoverTime is the moment the cover was taken, not a length, so the age is taken
                // off the brain's own clock: with 8 the bot has been covered for 8 s.
                b.CoverTime = b.time - c.coveredFor;
                b.ForceCoverFire = c.forceCoverFire;
                b.OnCovering();
            },
            c.inFront);
        EXPECT_EQ(o.state, c.wantState);
        EXPECT_EQ(o.fire, c.wantFire);
        EXPECT_EQ(o.dest, c.wantDest);
    }
}

TEST_F(Brain, FourCoverSwitchesThenTheBotCharges) {
    // Two covers at equal distance on either side, so that each switch has another one to go to.
    cover({4, 0, 6});
    cover({-4, 0, 6});
    kx_AIShooterAgent& b = bot(Team::Team1, {0, 0, 0});
    b.behaviorSettings.agentBehave = AIAgentBehave::Protective;
    engine::Transform& t = target({0, 0, 30}, 600);
    b.Target = &t;
    b.AgentState = AIAgentState::Covering;
    // The counter runs from 1 to 4 while the bot stays in cover. The fifth call, after the loop,
    // is the one that turns into a charge and sets the counter back to 0.
    for (int i = 0; i < 4; ++i) {
        b.Agent->ResetPath();  // the bot reached each cover before switching again
        b.SwitchCover();
        EXPECT_EQ(b.SwitchCoverTimes, i + 1);
        EXPECT_EQ(b.AgentState, AIAgentState::Covering);
        EXPECT_FALSE(b.AllOrNothing);
    }
    b.Agent->ResetPath();
    b.SwitchCover();
    EXPECT_EQ(b.AgentState, AIAgentState::Following);
    EXPECT_TRUE(b.AllOrNothing);
    EXPECT_EQ(b.SwitchCoverTimes, 0);
    EXPECT_LT((b.Agent->destination() - t.position()).magnitude(), 1.0f);
    // Charging, the contest no longer has it crouch and fire from cover.
    b.CachedTargetDistance = 15;
    b.OnTargeContest(false);
    // Flushed before the checks, so that a crouch the contest had asked for would show in them.
    b.FlushCrouch();
    EXPECT_FALSE(b.Anim->GetBool("Crouch"));
    EXPECT_FALSE(b.IsCrouch);
}

TEST_F(Brain, CrouchingIsRefusedWhileFollowingOrLookingAndSentOncePerFrame) {
    kx_AIShooterAgent& b = bot(Team::Team1, {0, 0, 0});
    engine::Animator& anim = *b.Anim;
    // The speed is checked along with the pose, since a refused crouch must not slow the bot to 2.
    for (AIAgentState refused : {AIAgentState::Following, AIAgentState::Looking}) {
        b.AgentState = refused;
        b.SetCrouch(true);
        b.FlushCrouch();
        EXPECT_FALSE(anim.GetBool("Crouch"));
        EXPECT_FALSE(b.IsCrouch);  // nothing to tell: it was standing
        EXPECT_FLOAT_EQ(b.Agent->speed(), 4);
    }
    // The same request is now accepted; only the state has changed since the refusals above.
    b.AgentState = AIAgentState::Covering;
    b.SetCrouch(true);
    b.FlushCrouch();
    EXPECT_TRUE(anim.GetBool("Crouch"));
    EXPECT_TRUE(b.IsCrouch);
    EXPECT_FLOAT_EQ(b.Agent->speed(), 2);  // a crouching bot walks at 2 whatever it is told
    b.Speed(8);
    EXPECT_FLOAT_EQ(b.Agent->speed(), 2);
    // Standing up and crouching again within one frame changes nothing the others hear.
    b.SetCrouch(false);
    b.SetCrouch(true);
    // One flush follows both requests, so just the last of them counts and the bot is still
    // crouching.
    b.FlushCrouch();
    EXPECT_TRUE(b.IsCrouch);
}

TEST_F(Brain, ABetterTargetIsNearerByMoreThanFiveMetresAndAhead) {
    struct Case {
        const char* what;
        engine::Vector3 other;
        bool switches;
    };
    // The current target is 30 m ahead. At 26 m the other is 4 m nearer, which is too little. At
    // (20, 0, 0) it is 10 m nearer but 90 degrees off. The last point is about 20 m away at
    // roughly 50 degrees, which still passes as ahead.
    const Case cases[] = {
        {"15 m nearer, straight ahead", {0, 0, 15}, true},
        {"only 4 m nearer", {0, 0, 26}, false},
        {"nearer but beside the bot", {20, 0, 0}, false},
        {"nearer, 50 degrees off", {15.3f, 0, 12.9f}, true},
    };
    int view = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kx_AIShooterAgent& b = bot(Team::Team1, {0, 0, 0});
        engine::Transform& far = target({0, 0, 30}, view++);
        engine::Transform& other = target(c.other, view++);
        b.Target = &far;
        // The candidates are listed by hand, so targets left standing from earlier rows play no
        // part; only the bot is removed after each row.
        b.PlayersInRoom = {&far, &other};
        // Makes the next check due at once, so that CheckBetterEnemy does not put it off.
        b.nextEnemysCheck = 0;
        b.CheckBetterEnemy();
        EXPECT_EQ(b.Target.get() == &other, c.switches);
        engine::Destroy(&b.gameObject());
        world().step();
    }
}

TEST_F(Brain, LevelGeometryBlocksTheSightLineAndPlayersDoNot) {
    kx_AIShooterAgent& b = bot(Team::Team1, {0, 0, 0});
    engine::Transform& t = target({0, 1.2f, 20}, 800);
    b.Target = &t;
    b.CheckVision();
    EXPECT_FALSE(b.ObstacleBetweenTarget);
    EXPECT_TRUE(b.playerInFront);
    engine::GameObject& wall = engine::GameObject::Create(world(), "Wall");
    wall.transform().setPosition({0, 1, 10});
    // Centred at (0, 1, 10), the wall spans x from -3 to 3 and y from -1 to 3, halfway along the
    // line to the target at z = 20.
    wall.AddComponent<physics::BoxCollider>().setSize({6, 4, 0.5f});
    world().step();
    now(b);
    b.CheckVision();
    EXPECT_TRUE(b.ObstacleBetweenTarget);
    // A body on the players' layer in between is not an obstacle: the shot may hit it.
    wall.setLayer(physics::kPlayerLayer);
    // The layer is all that changes: the wall stands where it blocked the view a moment ago. The
    // world is stepped before the brain looks again.
    world().step();
    b.CheckVision();
    EXPECT_FALSE(b.ObstacleBetweenTarget);
}

TEST_F(Brain, APlayersDeathIsReadFromItsRecordNotFromItsName) {
    engine::GameObject& gm = engine::GameObject::Create(world(), "GameManager");
    kx_GameManager& match = gm.AddComponent<kx_GameManager>();
    kx_AIShooterAgent& b = bot(Team::Team1, {0, 0, 0});
    struct Case {
        const char* nick;
        bool alive;
        bool targeted;
    };
    int view = 1100;
    // The first row has a name that looks dead on a living player. The other two share one name
    // and differ only in the record, so the name cannot decide the result.
    for (const Case& c :
         {Case{"Bob (die)", true, true}, Case{"Bob", false, false}, Case{"Bob", true, true}}) {
        SCOPED_TRACE(std::string(c.nick) + (c.alive ? " alive" : " dead"));
        engine::Transform& t = target(b.transform().position() + engine::Vector3{0, 0, 12}, view++);
        t.gameObject().setName(c.nick);
        // The last argument is the life flag that the search is expected to go by.
        KorvoPlayer record(t.gameObject().GetComponent<net::NetworkView>(), true, c.alive);
        record.Name = c.nick;
        record.Team = Team::Team2;
        // The list is replaced rather than added to, so the record of the previous row's destroyed
        // target is gone.
        match.OthersActorsInScene = {record};
        // One bot serves all rows here, so the target found in the row before has to be cleared
        // before searching again.
        b.Target.reset();
        b.PlayersInRoom = {&t};
        b.randomOnStartTake = true;
        b.Search();
        EXPECT_EQ(b.Target.get() == &t, c.targeted);
        engine::Destroy(&t.gameObject());
        world().step();
    }
}

}  // namespace
}  // namespace bots_test
