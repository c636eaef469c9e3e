// The brain against its target: the target step by distance, the out-of-range handling,
// the contest, following, taking and switching cover, confronting, and the reaction to a
// hit. Each decision appends its code to the debug trace when DebugStates is on.
#include <cmath>

#include "bots/kx_ai_cover_point.h"
#include "bots/kx_ai_covert_point_manager.h"
#include "bots/kx_ai_shooter_agent.h"
#include "bots/kx_ai_shooter_health.h"
#include "bots/kx_ai_shooter_weapon.h"
#include "platform/engine/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_mesh_agent.h"

using namespace Korvo::Runtime::AI;

// Chooses what a bot does about its target, by distance, state and cover. TargetStep measures the
// distance and passes control to OutOfRange, OnTargeContest or Follow, while OnCovering and
// OnGetHit are further entries for a bot in cover and one that was hit. These paths meet in Cover,
// which picks a point, sets the destination and moves AgentState. Follow and OnTargeContest read
// CachedTargetDistance instead of measuring again, so it must be fresh before they run; TargetStep
// and OnCovering store it first.
void kx_AIShooterAgent::TargetStep() {
    const float d = TargetDistance();
    CachedTargetDistance = d;
    const kx_AISoldierSettings& s = soldierSettings;
    // With close, medium and limit ranges of 10, 25 and 50, a distance of 10 follows, 24 contests,
    // 25 contests with a cover override and 50 is out of range. A NaN distance fails every
    // comparison and reaches the last branch.
    if (d >= s.limitRange) {
        debug(1);
        OutOfRange();
    } else if (d > s.closeRange && d < s.mediumRange) {
        debug(2);
        OnTargeContest(false);
    } else if (d <= s.closeRange) {
        debug(3);
        Follow();
    } else if (d >= s.mediumRange && d < s.limitRange) {
        debug(4);
        OnTargeContest(true);
    } else if (DebugStates) {
        engine::Log::Info("Unknown state: " + std::to_string(d));
    }
}

void kx_AIShooterAgent::OutOfRange() {
    if (behaviorSettings.targetOutRangeBehave == AITargetOutRangeBehave::SearchNewNearestTarget) {
        debug(10);
        engine::Transform* nearest = NearestCandidate();
        if (nearest && nearest != Target.get()) GetTarget(nearest);
        return;
    }
    if (AgentState == AIAgentState::Following || personal) {
        if (teamMode()) {
            const nav::NavMeshAgent* agent = Agent.get();
            // Replans when there is no path or on every 300th frame, and then only if the target
            // is more than 1 unit from the current destination, which avoids needless path
            // requests.
            const bool replan = !AgentHasPath() || engine::Time::frameCount() % 300 == 0;
            if (replan && agent &&
                engine::Vector3::Distance(TargetPosition(), agent->destination()) > 1.0f) {
                debug(11);
                SetDestination(TargetPosition(), 0.0f, false);
            }
        } else {
            debug(12);
            RandomPatrol(true);
        }
    } else if (AgentState != AIAgentState::Searching) {
        debug(13);
        KillTheTarget();
        // Returns early so the walk speed and the animator state below are not applied in this
        // case.
        return;
    } else {
        debug(14);
        RandomPatrol(true);
    }
    Speed(soldierSettings.walkSpeed);
    if (kx_AIShooterWeapon* w = AIWeapon.get(); w && !w->isFiring)
        if (engine::Animator* a = Anim.get()) a->SetInteger("UpperState", 4);
}

void kx_AIShooterAgent::OnTargeContest(bool overrideCover) {
    const float d = CachedTargetDistance;
    if (AgentState == AIAgentState::Following || ForceFollowAtHalfHealth()) {
        // Cover acts as well as answers: on success the bot is already Covering with a new
        // destination. If the Follow branch below is then taken, Follow sees that state and may
        // return at once, leaving the route to cover in place.
        const bool covered = Cover(overrideCover, AIAgentCoverArea::ToPoint);
        if (covered && !CanCover(behaviorSettings.maxCoverTime) && !AllOrNothing) {
            debug(20);
            TriggerFire(d < 12.0f ? FireReason::Forced : FireReason::OnMove);
            SetCrouch(true);
        } else if (d > 3.0f) {
            debug(21);
            Follow();
        } else {
            debug(22);
            Cover(true, AIAgentCoverArea::ToRandomPoint);
        }
    } else if (AgentState == AIAgentState::Covering) {
        // This branch only traces, so the bot keeps its present state and destination.
        if (!CanCover(5.0f) || d < 7.0f) {
            debug(23);
        } else {
            debug(24);
            Cover(true, AIAgentCoverArea::ToPoint);
        }
    } else {
        debug(25);
        Confront();
        SetCrouch(false);
        Speed(SpeedByRange());
    }
}

void kx_AIShooterAgent::Follow() {
    if (AgentState == AIAgentState::Covering && Probability(0.5f)) {
        debug(30);
        return;
    }
    // A bot looking along its path because an obstacle hides the target keeps doing so; otherwise
    // it turns to the target.
    if (!(LookingAt == AILookAt::PathToTarget && ObstacleBetweenTarget))
        SetLookAtState(AILookAt::Target);
    SetCrouch(false);
    SetDestination(TargetPosition(), 3.0f, false);
    if (CachedTargetDistance > 3.0f) {
        debug(31);
        Speed(SpeedByRange());
        TriggerFire(FireReason::Normal);
        return;
    }
    debug(32);
    Speed(soldierSettings.walkSpeed);
    // The second search runs only if the first fails. If both fail, the bot backs off 3 units from
    // where it faces, replacing any destination Cover set.
    if (!Cover(true, AIAgentCoverArea::ToTarget) && !Cover(true, AIAgentCoverArea::ToRandomPoint)) {
        debug(33);
        SetDestination(transform().position() - transform().forward() * 3.0f, 0.1f, false);
    }
    // Must come before Confront, which would otherwise count look time and could change the state.
    // It also overrides the state a failed Cover left. The SetCrouch(false) after Confront undoes
    // the crouch it may have set.
    AgentState = AIAgentState::Covering;
    Confront();
    SetCrouch(false);
    TriggerFire(FireReason::Forced);
}

// Returns true only when a cover point was chosen. False does not mean nothing changed: state,
// speed and destination may already be different, so callers that need a certain state set it
// afterwards.
bool kx_AIShooterAgent::Cover(bool overridePoint, AIAgentCoverArea coverArea) {
    const bool aggressive = behaviorSettings.agentBehave == AIAgentBehave::Agressive;
    // An aggressive bot more than 20 units from its target refuses cover and goes to Following,
    // leaving its destination alone.
    if (aggressive && HasATarget() && TargetDistance() > 20.0f) {
        debug(40);
        AgentState = AIAgentState::Following;
        return false;
    }
    const engine::Vector3 reference = coverArea == AIAgentCoverArea::ToTarget && Target
                                          ? Target->position()
                                          : transform().position();
    kx_AICovertPointManager* covers = CoverManager.get();
    kx_AICoverPoint* cover = nullptr;
    if (overridePoint) {
        if (PathComplete()) {
            if (covers)
                cover = coverArea == AIAgentCoverArea::ToRandomPoint
                            ? covers->GetCoverOnRadius(reference, 30.0f)
                            : covers->GetCloseCover(reference, CoverPoint.get());
        } else {
            // While the path is not complete the bot keeps its present cover point instead of
            // picking another one; with none, it goes on to the fallbacks below.
            cover = CoverPoint.get();
        }
    } else if (covers) {
        cover = covers->GetCloseCover(reference);
    }
    if (cover) {
        debug(41);
        Speed(playerInFront ? soldierSettings.walkSpeed : soldierSettings.runSpeed);
        SetDestination(cover->transform().position(), 0.1f, false);
        CoverPoint = cover;
        AgentState = AIAgentState::Covering;
        // Restarted on every success, also when the same point is kept.
        CoverTime = time;
        TriggerFire(aggressive ? FireReason::Normal : FireReason::OnMove);
        return true;
    }
    if (HasATarget()) {
        debug(42);
        SetDestination(TargetPosition(), 3.0f, false);
        Speed(SpeedByRange());
        // With no cover to use, the bot heads for the target. Setting personal makes a later
        // OutOfRange take its follow or patrol branch rather than KillTheTarget, unless it is set
        // to search for a new target.
        personal = true;
        AgentState = AIAgentState::Searching;
        return false;
    }
    // With neither cover nor target, a forced point serves only as a destination: CoverPoint and
    // AgentState stay unchanged and the result is still false.
    debug(43);
    if (covers)
        if (kx_AICoverPoint* forced = covers->GetCloseCoverForced(transform().position()))
            SetDestination(forced->transform().position(), 0.1f, false);
    Speed(Probability(0.5f) ? soldierSettings.runSpeed : soldierSettings.walkSpeed);
    return false;
}

void kx_AIShooterAgent::OnCovering() {
    const float d = TargetDistance();
    CachedTargetDistance = d;
    const kx_AISoldierSettings& s = soldierSettings;
    const float maxCover = behaviorSettings.maxCoverTime;
    // The first matching branch wins, so their order is the priority: a visible target within
    // medium range comes before the forced fire and cover time checks.
    if (d <= s.mediumRange && playerInFront) {
        if (behaviorSettings.agentBehave == AIAgentBehave::Agressive) {
            debug(50);
            if (!AgentHasPath()) {
                AgentState = AIAgentState::Following;
                SetDestination(TargetPosition(), 3.0f, false);
            }
        } else {
            debug(51);
            AgentState = AIAgentState::Covering;
            if (!AgentHasPath()) Cover(false, AIAgentCoverArea::ToPoint);
        }
        TriggerFire(FireReason::Normal);
    } else if (d > s.limitRange && CanCover(7.0f)) {
        debug(52);
        AgentState = AIAgentState::Searching;
        SetCrouch(false);
        TriggerFire(FireReason::OnMove);
    } else if (ForceCoverFire && !ObstacleBetweenTarget) {
        debug(53);
        TriggerFire(FireReason::Forced);
        if (CanCover(maxCover)) SwitchCover();
    } else if (CanCover(maxCover) && d >= 7.0f) {
        debug(54);
        SwitchCover();
        TriggerFire(FireReason::OnMove);
    } else if (playerInFront) {
        debug(55);
        Speed(s.walkSpeed);
        TriggerFire(FireReason::Forced);
    } else {
        debug(56);
        Speed(s.runSpeed);
        Confront();
        TriggerFire(FireReason::OnMove);
        SetCrouch(false);
    }
    // Kept last so that a crouching cover point overrides the SetCrouch(false) of the branches
    // above.
    if (PathComplete() && CoverPoint && CoverPoint->Crouch) SetCrouch(true);
}

void kx_AIShooterAgent::SwitchCover() {
    if (!PathComplete()) return;
    // Calls that find the counter at 0, 1, 2 and 3 try another cover, counted even if Cover fails.
    // The fifth goes after the target instead, resets the counter and sets AllOrNothing, which
    // closes the crouch-and-fire branch of OnTargeContest.
    if (SwitchCoverTimes <= 3) {
        debug(60);
        Cover(true, AIAgentCoverArea::ToTarget);
        ++SwitchCoverTimes;
        return;
    }
    debug(61);
    AgentState = AIAgentState::Following;
    SetDestination(TargetPosition(), 3.0f, false);
    SwitchCoverTimes = 0;
    AllOrNothing = true;
}

void kx_AIShooterAgent::Confront() {
    if (AgentState != AIAgentState::Covering) {
        // Outside cover the bot looks for a while before following. With a delta of 0.5, ten calls
        // bring lookTime to 5, and the eleventh switches to Following, resets it and returns
        // without firing or crouching.
        if (lookTime < 5.0f) {
            lookTime += delta;
            AgentState = AIAgentState::Looking;
        } else {
            debug(70);
            AgentState = AIAgentState::Following;
            lookTime = 0.0f;
            return;
        }
    }
    TriggerFire(FireReason::Normal);
    SetCrouch(playerInFront && !ObstacleBetweenTarget);
}

float kx_AIShooterAgent::SpeedByRange() {
    // Measures the distance anew rather than using the cached one. Without a target the result is
    // walkSpeed.
    return Target && TargetDistance() > soldierSettings.mediumRange ? soldierSettings.runSpeed
                                                                    : soldierSettings.walkSpeed;
}

void kx_AIShooterAgent::OnGetHit(engine::Vector3 pos) {
    LastHitDirection = pos;
    if (AgentState == AIAgentState::Covering) {
        if (playerInFront) {
            ForceCoverFire = true;
            SetLookAtState(AILookAt::HitDirection);
        } else {
            SetLookAtState(AILookAt::Target);
            Cover(true, AIAgentCoverArea::ToPoint);
        }
        // Runs in addition to the choice above, so at 50 health or less a bot can call Cover twice
        // for one hit, the second time replacing the result of the first.
        if (AIHealth && AIHealth->Health <= 50 && PathComplete())
            Cover(true, AIAgentCoverArea::ToPoint);
    } else if (AgentState == AIAgentState::Following) {
        // A near target in plain view is faced and the chase goes on; otherwise the bot seeks
        // cover around its own position, whether or not its path is complete.
        if (Target && TargetDistance() <= soldierSettings.mediumRange && !ObstacleBetweenTarget)
            SetLookAtState(AILookAt::Target);
        else
            Cover(false, AIAgentCoverArea::ToPoint);
    } else {
        Cover(false, AIAgentCoverArea::ToPoint);
    }
}
